#!/usr/bin/env bash
# Compares this assembler with GNU as (binutils-z80) and pasmo on one generated program, written
# in each one's syntax by gen_program.py: first checks that all three give the same bytes, then
# times them at each size, a round of runs at a time (this assembler, with -T, GNU as, pasmo; the
# order reversed every other round), and prints the medians, the peak memory and the ratios to
# GNU as. GNU as is timed alone (writing its object file); ld and objcopy run only for the check.
#
# Usage: bench/compare.sh [path to assembler]     (default: build/tolvas)
# Environment: SIZES="10000 100000 1000000" (lines), ROUNDS=5 (timed runs of each program).
# Prints, for each ratio to GNU as, the median of the rounds' ratios and their spread.
# Needs: python3, bash 5, /usr/bin/time, and `apt-get install -y binutils-z80 pasmo time`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
asm=$(realpath "${1:-$root/build/tolvas}")
sizes=${SIZES:-10000 100000 1000000}
rounds=${ROUNDS:-5}
gas=z80-unknown-coff-as
gld=z80-unknown-coff-ld
gobjcopy=z80-unknown-coff-objcopy

for tool in "$asm" python3 "$gas" "$gld" "$gobjcopy" pasmo /usr/bin/time; do
    if ! command -v "$tool" > /dev/null; then
        echo "missing: $tool (apt-get install -y binutils-z80 pasmo time)" >&2
        exit 1
    fi
done
if ((rounds < 1)); then
    echo "ROUNDS must be at least 1" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Assembles DIR's program with all three and checks the images; exits on a difference.
check_bytes() {
    local dir=$1 n i
    (cd "$dir" && "$asm" prog.z80 ours.bin > ours.log 2>&1) || {
        echo "this assembler failed on $dir/prog.z80:" >&2; tail -5 "$dir/ours.log" >&2; exit 1; }
    (cd "$dir" && "$asm" prog.z80 ourst.bin -T > ourst.log 2>&1) || {
        echo "this assembler -T failed" >&2; exit 1; }
    "$gas" -o "$dir/prog.o" "$dir/prog.s"
    "$gld" --no-check-sections -T "$dir/prog.ld" -o "$dir/prog.out" "$dir/prog.o"
    n=$(grep -c '^  \.b' "$dir/prog.ld")
    local dumps=()
    for ((i = 0; i < n; i++)); do
        dumps+=(--dump-section ".b$i=$dir/sec$i.bin")
    done
    "$gobjcopy" "${dumps[@]}" "$dir/prog.out"
    for ((i = 0; i < n; i++)); do
        cat "$dir/sec$i.bin"
    done > "$dir/gnu.bin"
    rm -f "$dir"/sec*.bin "$dir/prog.out"
    # pasmo's image overlays blocks that share addresses; its pass 2 trace gives every byte
    # in the order assembled ("ADDR:HEXBYTES ...").
    pasmo -d "$dir/prog.asm" "$dir/pasmo.bin" > "$dir/pasmo.trace"
    python3 -c '
import re, sys
out = open(sys.argv[2], "wb")
for line in open(sys.argv[1]):
    m = re.match(r"[0-9A-F]{4}:([0-9A-F]+)", line)
    if m:
        out.write(bytes.fromhex(m.group(1)))
' "$dir/pasmo.trace" "$dir/pasmo.seq"
    rm -f "$dir/pasmo.trace"
    local other
    for other in ourst.bin gnu.bin pasmo.seq; do
        if ! cmp -s "$dir/ours.bin" "$dir/$other"; then
            echo "bytes differ: $(cmp "$dir/ours.bin" "$dir/$other" 2>&1 | head -1)" >&2
            exit 1
        fi
    done
    wc -c < "$dir/ours.bin"
}

# Runs one program once in DIR; prints its wall time in microseconds (called in a subshell).
run_once() {
    local dir=$1 which=$2 start end
    cd "$dir"
    start=${EPOCHREALTIME/./}
    case $which in
        ours) "$asm" prog.z80 ours.bin > /dev/null 2>&1 ;;
        ourst) "$asm" prog.z80 ourst.bin -T > /dev/null 2>&1 ;;
        gnu) "$gas" -o prog.o prog.s > /dev/null 2>&1 ;;
        pasmo) pasmo prog.asm pasmo.bin > /dev/null 2>&1 ;;
    esac
    end=${EPOCHREALTIME/./}
    echo $((end - start))
}

# Peak resident memory of one run, in KiB.
peak_kib() {
    local dir=$1 which=$2 cmd
    case $which in
        ours) cmd=("$asm" prog.z80 ours.bin) ;;
        ourst) cmd=("$asm" prog.z80 ourst.bin -T) ;;
        gnu) cmd=("$gas" -o prog.o prog.s) ;;
        pasmo) cmd=(pasmo prog.asm pasmo.bin) ;;
    esac
    (cd "$dir" && /usr/bin/time -v "${cmd[@]}" 2>&1 > /dev/null) |
        awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The median of the round-by-round ratios of two lists of times (same rounds, same order), and
# their spread: the lowest and highest of them.
ratio_median() {
    local -a a b
    local r ratios
    read -ra a <<< "$1"
    read -ra b <<< "$2"
    ratios=$(for ((r = 0; r < ${#a[@]}; r++)); do
        awk -v x="${a[r]}" -v y="${b[r]}" 'BEGIN { print x / y }'
    done | sort -n)
    printf '%s (%s-%s)' "$(median <<< "$ratios" | awk '{ printf "%.2fx", $1 }')" \
        "$(head -1 <<< "$ratios" | awk '{ printf "%.2f", $1 }')" \
        "$(tail -1 <<< "$ratios" | awk '{ printf "%.2f", $1 }')"
}

ms() { awk -v us="$1" 'BEGIN { v = us / 1000; printf (v < 100 ? "%.1f ms" : "%.0f ms"), v }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

build_type=unknown
cache=$(dirname "$asm")/CMakeCache.txt
if [[ -f $cache ]]; then
    build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$cache")
fi
echo "this assembler: $asm (CMake build type ${build_type:-none})"
echo "GNU as: $("$gas" --version | head -1)"
echo "pasmo: $(dpkg-query -W -f '${Version}' pasmo 2>/dev/null || echo '?')"
echo "rounds: $rounds, median wall time of each; ratios are medians of the per-round ratios, with"
echo "their lowest and highest in parentheses; MB = 2^20 bytes"
echo

programs=(ours ourst gnu pasmo)
table=()
for n in $sizes; do
    dir=$work/$n
    mkdir -p "$dir"
    python3 "$root/bench/gen_program.py" "$n" "$dir"
    cp "$root/TASM80.TAB" "$dir/"
    bytes=$(check_bytes "$dir")
    src=$(wc -c < "$dir/prog.z80")
    echo "$n lines ($src bytes of source, $bytes bytes of code): the three images are identical"
    declare -A times=()
    for which in "${programs[@]}"; do
        times[$which]=""
    done
    for ((r = 0; r < rounds; r++)); do
        order=("${programs[@]}")
        if ((r % 2)); then
            order=(pasmo gnu ourst ours)
        fi
        for which in "${order[@]}"; do
            times[$which]+="$(run_once "$dir" "$which") "
        done
    done
    declare -A med=() mem=()
    for which in "${programs[@]}"; do
        med[$which]=$(tr ' ' '\n' <<< "${times[$which]}" | grep . | median)
        mem[$which]=$(peak_kib "$dir" "$which")
    done
    row="| $n | $(mb $((src / 1024))) |"
    for which in "${programs[@]}"; do
        row+=" $(ms "${med[$which]}"), $(mb "${mem[$which]}") |"
    done
    row+=" $(ratio_median "${times[ours]}" "${times[gnu]}") |"
    row+=" $(ratio_median "${times[ourst]}" "${times[gnu]}") |"
    row+=" $(ratio "${mem[ours]}" "${mem[gnu]}") |"
    row+=" $(ratio_median "${times[pasmo]}" "${times[gnu]}") |"
    row+=" $(awk -v us="${med[ours]}" -v n="$n" 'BEGIN { printf "%.0f", us / n * 1000 }') |"
    table+=("$row")
    unset times med mem
    rm -f "$dir"/*.bin "$dir"/*.lst "$dir"/*.o "$dir"/pasmo.seq
done

echo
echo "| lines | source | this assembler | with -T | GNU as | pasmo | time ours/GNU | -T/GNU | memory ours/GNU | pasmo/GNU | ours ns/line |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${table[@]}"
