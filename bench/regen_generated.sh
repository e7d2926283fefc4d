#!/usr/bin/env bash
# Rebuilds tests/data/generated/: the 10,000-line program from gen_program.py and the binary,
# listing (-T) and label file (-L) the given build of the assembler makes of it. Run it only when
# a change of output is meant; the determinism test compares against these files.
#
# Usage: bench/regen_generated.sh [path to assembler]     (default: build/tolvas)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
asm=$(realpath "${1:-$root/build/tolvas}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/gen_program.py" 10000 "$work" > /dev/null
cp "$root/TASM80.TAB" "$work/"
(cd "$work" && "$asm" prog.z80 -T > /dev/null && "$asm" prog.z80 -L > /dev/null)
for name in prog.z80 prog.bin prog.lst prog.lab; do
    cp "$work/$name" "$root/tests/data/generated/$name"
done
echo "tests/data/generated/ rebuilt with $asm"
