#!/usr/bin/env bash
# Rebuilds the seeds of fuzz/corpus/ made from the test programs and the example; the other
# seeds there are small sources written by hand. An input is
#     source [ SEPARATOR include [ SEPARATOR table ] ]
# with SEPARATOR the line "@@@@"; the harness writes the include part as i.inc and i.dat.
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus
sep=$'\n@@@@\n'
mkdir -p "$out"

for source in tests/data/programs/*.z80; do
    name=$(basename "$source" .z80)
    include=$(grep -o '^#include "[^"]*"' "$source" | head -n 1 | cut -d'"' -f2 || true)
    if [ -n "$include" ]; then
        { sed "s|#include \"$include\"|#include \"i.inc\"|" "$source"; printf '%s' "$sep";
          cat "tests/data/programs/$include"; } > "$out/program_$name"
    else
        cp "$source" "$out/program_$name"
    fi
done

# the example's equates go inline, so that its picture can be the include part
{ sed -e '/#include "examples\/ports.inc"/{r examples/ports.inc' -e 'd}' \
      -e 's|#include "examples/face.bmp"|#include "i.dat"|' examples/hello.z80
  printf '%s' "$sep"; cat examples/face.bmp; } > "$out/example_hello"

# Small sources that once made huge work, in the harness's format: GETC evaluated again and again
# in a file that includes itself, and table lines whose length cannot hold their bytes.
{ printf '#define F "i.dat"\n'
  for k in 1 2 3 4 5 6 7 8 9 10; do printf ' .db GETC(F,0),GETC(F,1),GETC(F,2),GETC(i.dat,3)\n'; done
  printf '#include "f.z80"\n'; } > "$out/repro_getc_self_include"
{ printf ' ld a,$12\nafter: .dw after\n nop\n'; printf '%s' "$sep"; printf '\x01\x02\x03\x04'
  printf '%s' "$sep"
  printf 'NOP "" 00 1 NOP 1\nLD A,* 3E 0 NOP 1\nNOP "" 00 1000 NOP 1\nLD A,* 3E 2 NOP 1\n'
  printf 'BIT *,A 47CB 2 ZBIT 1\nJP * C3 9 NOP 1\n'; } > "$out/repro_table_lengths"
# a file that includes itself under two names, each copy with a line of messages
{ printf '#include "i.inc"\n'; printf '%s' "$sep"
  printf ' ld a,undefined_label_in_a_copy\n .db 1+\n#include "i.inc"\n#include "i.dat"\n'
  printf ' .fill 100,$aa\n'; } > "$out/repro_include_two_names"
