#!/usr/bin/env bash
# Times the assembler on generated sources of growing size, to show that the cost grows linearly
# with the number of lines and labels. Usage: bench/big_source.sh [path to assembler]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
asm=${1:-$root/build/tolvas}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/TASM80.TAB" "$work/"

# Each block: a label, a few instructions using labels and expressions, a data line.
generate() {
    awk -v n="$1" 'BEGIN {
        print "        .org $0000"
        print "#define STEP(x) ld a,x \\ add a,x"
        for (i = 0; i < n; i++) {
            printf "L%06d: ld hl,L%06d+%d\n", i, (i * 7919) % n, i % 13
            printf "        ld (ix+%d),a \\ djnz $\n", i % 100
            printf "        STEP(%d)\n", i % 200
            printf "        jp nz,L%06d\n", (i + 1) % n
            printf "        .db %d,L%06d&255\n", i % 256, i
        }
    }' > "$work/big.z80"
}

for n in 25000 50000 100000 200000; do
    generate "$n"
    lines=$(wc -l < "$work/big.z80")
    start=$(date +%s.%N)
    (cd "$work" && "$asm" big.z80 -T > /dev/null) || true
    end=$(date +%s.%N)
    printf '%7d labels, %8d lines: %6.2f s\n' "$n" "$lines" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
done
