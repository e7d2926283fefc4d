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
