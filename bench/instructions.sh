#!/usr/bin/env bash
# Counts the instructions one run of the assembler executes, under callgrind: the figure that
# stays the same on a busy machine, where times swing. Runs a 1-line source (the start-up) and
# generated programs (gen_program.py) with and without -T, and prints each count and, for the
# programs, the instructions per line beyond the start-up.
#
# Usage: bench/instructions.sh [path to assembler]     (default: build/tolvas)
# Environment: SIZES="10000 100000" (lines of the generated programs).
# Needs: valgrind, python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
asm=$(realpath "${1:-$root/build/tolvas}")
sizes=${SIZES:-10000 100000}
if ! command -v valgrind > /dev/null; then
    echo "missing: valgrind (apt-get install -y valgrind)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of one run of the assembler on DIR/prog.z80 with the flags given.
count() {
    local dir=$1
    shift
    (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
        "$asm" prog.z80 "$@" 2>&1 > /dev/null) | awk '/Collected/ { print $4 }'
}

mkdir -p "$work/1"
printf ' nop\n' > "$work/1/prog.z80"
cp "$root/TASM80.TAB" "$work/1/"
start=$(count "$work/1")
echo "1 line: $start instructions (the start-up)"
for n in $sizes; do
    mkdir -p "$work/$n"
    python3 "$root/bench/gen_program.py" "$n" "$work/$n" > /dev/null
    cp "$root/TASM80.TAB" "$work/$n/"
    for flags in "" "-T"; do
        # shellcheck disable=SC2086
        total=$(count "$work/$n" $flags)
        echo "$n lines${flags:+ $flags}: $total instructions," \
             "$(( (total - start) / n )) per line (both passes)"
    done
done
