#!/usr/bin/env bash
# Runs two builds of the assembler on the same sources with each set of flags and compares
# everything they leave behind: every file written, standard output, standard error and the exit
# status. Prints the first difference and exits 1, or prints how many runs matched.
#
# Usage: bench/identity.sh OLD NEW [source.z80 ...]
# Without sources: the test programs, the generated test program, CRLF and CR-only copies of
# both, the example program, the source part of each fuzz seed (with its include part), a
# 160k-line program from gen_program.py, an error-heavy mutation of it, the evaluator's operand
# forms, a data-heavy program from gen_data_program.py, operands written every way, and small
# sources for .ERROR, .ORG and includes.
# Environment: BIG=160000 (lines of the large program; 0 leaves it out); SKIP=REGEX leaves out
# the sources whose names match (programs the old build cannot know yet).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "$1")
new=$(realpath "$2")
shift 2
big=${BIG:-160000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

flag_sets=("" "-T" "-H" "-L" "-D" "-S" "-E" "-T -H" "-T -S" "-T -E" "-H -E" "-L -D"
           "-T -H -S -E" "-D -T" "-L -T -H" "out.img -T -H")

sources=("$@")
if ((${#sources[@]} == 0)); then
    mkdir -p "$work/src"
    cp "$root"/tests/data/programs/* "$work/src/"
    cp "$root/tests/data/generated/prog.z80" "$work/src/gen10k.z80"
    if ((big > 0)); then
        mkdir -p "$work/big"
        python3 "$root/bench/gen_program.py" "$big" "$work/big" > /dev/null
        cp "$work/big/prog.z80" "$work/src/big.z80"
        # broken operands, unknown labels, bad directives and a few stray characters
        python3 - "$work/big/prog.z80" "$work/src/errors.z80" <<'PY'
import random, sys
random.seed(7)
out = []
for i, line in enumerate(open(sys.argv[1], encoding="latin-1")):
    r = random.random()
    if r < 0.01:
        line = line.replace(",", ",(", 1)
    elif r < 0.02:
        line = line.replace("+", "+nosuch", 1)
    elif r < 0.025:
        line = line.rstrip("\n") + " )\n"
    elif r < 0.03:
        line = "\t.byte 1,,2\n"
    elif r < 0.032:
        line = "\tld q,7\n"
    elif r < 0.034:
        line = "\t.org\n"
    out.append(line)
open(sys.argv[2], "w", encoding="latin-1").writelines(out[:40000])
PY
    fi
    cat > "$work/src/errstop.z80" <<'Z'
 .org $100
 ld a,1
 .db 1,2,3
 .org $8000
 .org $9000
 .dw $1234
 .error 3
 .db 9
Z
    cat > "$work/src/orgs.z80" <<'Z'
 .org $FFF8
 .db 1,2,3,4,5,6,7,8,9,10,11,12
 .org $10
 .org $20
 .fill 40,$55
 .org $18
 .db 1
 nop
 .org $10000
 .dw 1,2
 .org -5
 .db 7,8,9,10,11,12
 .block 3
 .ds 2
Z
    cat > "$work/src/inc.z80" <<'Z'
#include "orgs.z80"
 .org $4000
#include "errstop.z80"
 .db 1
Z
    cat > "$work/src/err0.z80" <<'Z'
 .db 1
 .error 0
 .db 2
Z
    cat > "$work/src/errmac.z80" <<'Z'
#define STOP .error 5
#define VAL #include "errstop.z80"\n 4
 .org 50
start: .db 1 \ nop \ .dw start
 .db VAL
 .db 1 \ STOP \ .db 2
 .db 3
Z
    # the '#' lines of a define used as a value list their bytes but keep them out of the image
    printf '\001\002\003\004\005' > "$work/src/d.bin"
    cat > "$work/src/exprmode.z80" <<'Z'
#macro VAL
#include "d.bin"
 7
#endmacro
 .org $100
 .db 1
 .db VAL+1
 .dw VAL
 .db 2
Z
    # a .ERROR reached from a define used as a value, in the middle of a statement
    printf ' .error 4\n' > "$work/src/stop.inc"
    cat > "$work/src/errvalue.z80" <<'Z'
#macro VAL
#include "stop.inc"
 7
#endmacro
 .db 1
 .db VAL, 2
 ld a,VAL
 .db 5
Z
    sed 's/^ .db VAL, 2$/ .echo "a", VAL, "b"/' "$work/src/errvalue.z80" > "$work/src/errecho.z80"
    # operands written every way: blanks, tabs and case around them, quotes and character
    # constants after blanks, index forms, the same statement twice and a label before it
    cat > "$work/src/spacing.z80" <<'Z'
 .org $200
cnt = 3
 ld a, 3-'x'
 ld a , 2*'x'
 ld	a,	"y"
 LD B , 1 + 'a'
 ld a,(ix)
 ld a, ( IX + cnt )
 ld (iy-2) , cnt*2
 ld ( ix ) , ';'
 ld a,'\''
 ld a, '\\' + 1
 ld hl , cnt << 8
 jr $
here: jr here
here2:	ld a , ( hl )
 ld a, ( hl )
 bit cnt , ( ix + 1 )
 ld a,
 ld a,)
 ex af , af'
 ld a, "\"" \ ld b, 1
 out ( cnt ) , a
Z
    # the same programs with other line ends
    for prog in "$root"/tests/data/programs/*.z80 "$work/src/gen10k.z80"; do
        base=$(basename "$prog" .z80)
        sed 's/$/\r/' "$prog" > "$work/src/crlf_$base.z80"
        tr '\n' '\r' < "$prog" > "$work/src/cr_$base.z80"
    done
    sources=("$work"/src/*.z80)
    # the example, in a folder of its own with the files it includes
    mkdir -p "$work/example"
    cp "$root"/examples/* "$work/example/"
    sources+=("$work/example/hello.z80")
    # the evaluator's operand forms and error cases, with the file they read
    mkdir -p "$work/evaluator"
    cp "$root"/bench/evaluator/* "$work/evaluator/"
    sources+=("$work/evaluator/operands.z80")
    # a program made mostly of data directives
    mkdir -p "$work/data"
    python3 "$root/bench/gen_data_program.py" 3000 "$work/data" > /dev/null
    sources+=("$work/data/data.z80")
    # each fuzz seed's source, with its include part as i.inc and i.dat; a table part is left
    # out, as the repository's table is used. A seed that writes a gigabyte is left out.
    for seed in "$root"/fuzz/corpus/*; do
        name=$(basename "$seed")
        [[ $name == fill_gigabyte ]] && continue
        mkdir -p "$work/fuzz/$name"
        python3 - "$seed" "$work/fuzz/$name" "$name" <<'PY2'
import sys
parts = open(sys.argv[1], "rb").read().split(b"\n@@@@\n")
folder, name = sys.argv[2], sys.argv[3]
open(f"{folder}/seed_{name}.z80", "wb").write(parts[0])
if len(parts) > 1:
    for include in ("i.inc", "i.dat"):
        open(f"{folder}/{include}", "wb").write(parts[1])
PY2
        sources+=("$work/fuzz/$name/seed_$name.z80")
    done
fi
if [[ -n ${SKIP:-} ]]; then
    kept=()
    for src in "${sources[@]}"; do
        [[ $(basename "$src") =~ $SKIP ]] || kept+=("$src")
    done
    sources=("${kept[@]}")
fi

runs=0
for src in "${sources[@]}"; do
    name=$(basename "$src")
    for flags in "${flag_sets[@]}"; do
        for which in old new; do
            dir=$work/run/$which
            rm -rf "$dir"
            mkdir -p "$dir"
            cp "$(dirname "$src")"/* "$dir/" 2> /dev/null
            cp "$root/TASM80.TAB" "$dir/"
            bin=$old
            [[ $which == new ]] && bin=$new
            # shellcheck disable=SC2086
            (cd "$dir" && "$bin" "$name" $flags > stdout.txt 2> stderr.txt; echo $? > status.txt)
        done
        if ! diff_out=$(diff -r "$work/run/old" "$work/run/new" 2>&1); then
            echo "DIFFERENCE: $name with flags '$flags'"
            for f in $(cd "$work/run/old" && ls); do
                if ! cmp -s "$work/run/old/$f" "$work/run/new/$f"; then
                    echo "  $f: $(cmp "$work/run/old/$f" "$work/run/new/$f" 2>&1 | head -1)"
                    diff -a "$work/run/old/$f" "$work/run/new/$f" | head -6
                    break
                fi
            done
            echo "$diff_out" | grep '^Only' | head -3
            exit 1
        fi
        runs=$((runs + 1))
    done
done
echo "identical: $runs runs ($((${#sources[@]})) sources x ${#flag_sets[@]} flag sets)"
