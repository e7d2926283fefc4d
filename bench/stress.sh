#!/usr/bin/env bash
# Runs the assembler on large legal inputs and on small sources that once made huge work, and
# prints the wall time, peak memory, exit status, binary and console size of each. Every sized
# case runs at its full size and at a tenth of it; "growth" is how much longer the full run took
# than the small one, after taking off the time of an empty run: 10 means linear, 100 quadratic
# ("-" when the small run is too short to tell). The reproducers have no size; self2.z80 also
# runs with one doubling fewer. Each run is cut off after 120 s and then shows as TIMEOUT. Not a
# test: it only reports.
#
# Usage: bench/stress.sh [path to assembler]     (default: build/tolvas)
# Environment: DIVIDE=n divides every size by n (a quicker run); LIMIT=seconds (default 120).
# Needs: python3, bash 5, /usr/bin/time (apt-get install -y time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
asm=$(realpath "${1:-$root/build/tolvas}")
divide=${DIVIDE:-1}
limit=${LIMIT:-120}
for tool in "$asm" python3 /usr/bin/time timeout; do
    if ! command -v "$tool" > /dev/null; then
        echo "missing: $tool" >&2
        exit 1
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes the source of case NAME at size N into DIR (main file prog.z80, plus any others).
generate() {
    python3 - "$1" "$2" "$3" <<'EOF'
import sys
name, n, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def write(file, lines):
    with open("%s/%s" % (folder, file), "w") as f:
        f.write("\n".join(lines) + "\n")

def perm(i):
    # a fixed shuffle of 0..n-1, so names are not entered in sorted order
    return (i * 7919 + 13) % n

if name == "labels":
    write("prog.z80", ["L%07d:\t.dw L%07d" % (perm(i), perm((i + n // 2) % n)) for i in range(n)])
elif name == "defines":
    lines = ["#define D%06d %d" % (perm(i), i & 255) for i in range(n)]
    lines += ["\t.db D%06d" % perm(i) for i in range(0, n, 10)]
    write("prog.z80", lines)
elif name == "macro":
    lines = ["#macro store(v,o)", "\tld a,v", "\tld (ix+o),a", "#endmacro"]
    lines += ["\tstore(%d,%d)" % (i & 255, i % 100) for i in range(n)]
    write("prog.z80", lines)
elif name == "conditionals":
    # n nested levels that hold, each with an #else that is skipped, then the same nesting
    # inside a block that fails, skipped as a whole
    lines = []
    for i in range(n):
        lines += ["#if %d" % (i + 1) if i % 2 else "#ifndef UNSET%d" % i, "\tld a,%d" % (i & 255)]
    for i in range(n):
        lines += ["#else", "\thalt", "#endif"]
    lines += ["#if 0"] + ["#ifdef X%d" % i for i in range(n)] + ["\thalt"]
    lines += ["#endif"] * n + ["#endif", "\tnop"]
    write("prog.z80", lines)
elif name == "includes":
    # a tree of n files: file i includes files 2i+1 and 2i+2
    for i in range(n):
        lines = ["F%d:\tld hl,F%d" % (i, (i + 1) % n), "\tcall F%d" % (i // 2), "\t.db %d" % (i & 255)]
        for c in (2 * i + 1, 2 * i + 2):
            if c < n:
                lines.append('#include "inc%d.z80"' % c)
        lines.append("\tret")
        write("inc%d.z80" % i, lines)
    write("prog.z80", ['#include "inc0.z80"', "\tnop"])
elif name == "long_line":
    # one .db statement of n bytes of text
    items, size, i = [], 5, 0
    while size < n:
        items.append(str(i & 255))
        size += len(items[-1]) + 1
        i += 1
    write("prog.z80", ["\t.db " + ",".join(items), "\tnop"])
elif name == "big_define":
    # a 64 KiB define (one statement and a long comment) used as a statement in n lines
    text = "ld a,1 ; " + "the rest of this define is a comment " * 2000
    write("prog.z80", ["#define BIG " + text[:65536]] + ["\tBIG"] * n)
elif name == "empty":
    write("prog.z80", ["\tnop"])
EOF
}

# The reproducers are fixed sources; their table is the small test table (the ones that
# run_tabled_reproducer runs put the repository's in its place).
write_reproducers() {
    cp "$root/tests/data/small.tab" "$1/TASM80.TAB"
    python3 - "$1" <<'EOF'
import sys
folder = sys.argv[1]
def write(name, text):
    with open("%s/%s" % (folder, name), "w") as f:
        f.write(text)
# a define doubled to 32,768 nop statements, used in 8 lines, the file including itself
write("nops.z80", "#define N0 nop\n" + "".join("#define N%d N%d\\ N%d\n" % (i, i - 1, i - 1)
      for i in range(1, 16)) + " N15\n" * 8 + '#include "nops.z80"\n')
# doubling defines used in .db lines: each line near its 1 MiB budget
write("doubling.z80", "#define A0 1\n" + "".join("#define A%d A%d+A%d\n" % (i, i - 1, i - 1)
      for i in range(1, 25)) + " .db A24\n" * 60)
# GETC evaluated in every copy of a file that includes itself
write("getc.z80", '#define F "data.bin"\n' + " .db GETC(F,0),GETC(F,1),GETC(F,2),GETC(F,3)\n" * 10
      + '#include "getc.z80"\n')
write("data.bin", "\x01\x02\x03\x04")
# a file that includes itself under two names, with messages in each copy
body = ' ld a,undefined_label\n .db 1+\n#include "two.inc"\n#include "two.z80"\n'
write("two.z80", body)
write("two.inc", body)
# an include that is a device
write("zero.z80", '#include "/dev/zero"\n nop\n')
# the whole image filled, in a file that includes itself twice: stops at the image limit
write("fill.z80", '\t.fill 16777216\n#include "fill.z80"\n#include "fill.z80"\n')
# a source that includes its own binary, run with that binary as its output: refused
write("grow.z80", '\tld a,5\n#include "grow.bin"\n')
write("grow.bin", "\x3e\x05")
# 2,000 errors a pass: 1,000 shown, then how many more there were
write("errors.z80", " .db 1+\n" * 2000)
EOF
    cat > "$1/self.z80" <<'EOF'
#define Y Y
#macro) M
 M
#endmacro
 .db M
#define Y Y+Y
#include "self.z80"
#define N N
 .echo N
 .show N
 .db N
 .db Y
 nop
EOF
    cat > "$1/self2.z80" <<'EOF'
#define X X+X
#define X X+X
#define X X+X
#define X X+X
#define X X+X
 .dw X
 ld a,7
#include self2.z80
EOF
}

# Runs the assembler in DIR with ARGS; sets seconds, peak (MB), status, console and binary
# (bytes; the binary is the first .bin file in DIR).
measure() {
    local dir=$1 start end
    shift
    start=${EPOCHREALTIME/./}
    set +e
    (cd "$dir" && /usr/bin/time -f %M -o "$dir/peak" timeout "$limit" "$asm" "$@" | wc -c > "$dir/console"
        exit "${PIPESTATUS[0]}")
    status=$?
    set -e
    end=${EPOCHREALTIME/./}
    seconds=$(awk -v us=$((end - start)) 'BEGIN { printf "%.3f", us / 1e6 }')
    peak=$(awk '/^[0-9]+$/ { printf "%.1f", $1 / 1024 }' "$dir/peak")
    console=$(cat "$dir/console")
    binary=$(shopt -s nullglob; files=("$dir"/*.bin); ((${#files[@]})) && cat "${files[@]}" | wc -c || echo 0)
    if ((status == 124)); then
        seconds="TIMEOUT"
    fi
}

# Prints a readable byte count.
human() {
    awk -v b="$1" 'BEGIN { if (b >= 1e9) printf "%.1f GB", b / 1e9; else if (b >= 1e6) printf "%.1f MB", b / 1e6; else if (b >= 1e3) printf "%.1f kB", b / 1e3; else printf "%d B", b }'
}

run_case() {
    local name=$1 label=$2 n=$3
    local small=$((n / 10)) dir
    ((small > 0)) || small=1
    local -a cells=()
    for size in "$n" "$small"; do
        dir=$work/$name-$size
        mkdir -p "$dir"
        cp "$root/TASM80.TAB" "$dir/"
        generate "$name" "$size" "$dir"
        measure "$dir" prog.z80 prog.bin
        cells+=("$seconds" "$peak" "$status" "$console" "$binary")
        rm -rf "$dir"
    done
    local growth
    growth=$(awk -v a="${cells[0]}" -v b="${cells[5]}" -v base="$base" 'BEGIN {
        if (a == "TIMEOUT" || b == "TIMEOUT" || b - base < 0.005) print "-";
        else printf "%.1f", (a - base) / (b - base) }')
    printf '| %s | %d | %s s | %s MB | %s | %s | %s | %d | %s s | %s MB | %s |\n' "$label" "$n" \
        "${cells[0]}" "${cells[1]}" "${cells[2]}" "$(human "${cells[4]}")" \
        "$(human "${cells[3]}")" "$small" "${cells[5]}" "${cells[6]}" "$growth"
}

# A reproducer has no size; self2.z80 is also run with one doubling fewer (4 instead of 5).
run_reproducer() {
    local label=$1 file=$2
    shift 2
    local dir=$work/repro small="- | - | - | -"
    mkdir -p "$dir"
    write_reproducers "$dir"
    measure "$dir" "$file" "$@"
    local row
    row="| $label | - | $seconds s | $peak MB | $status | $(human "$binary") | $(human "$console")"
    if [[ $file == self2.z80 ]]; then
        sed -i 1d "$dir/self2.z80"
        rm -f "$dir"/*.bin "$dir"/*.lab
        measure "$dir" "$file" "$@"
        small="4 doublings | $seconds s | $peak MB | -"
    fi
    echo "$row | $small |"
    rm -rf "$dir"
}

# A reproducer run with the repository's table.
run_tabled_reproducer() {
    local label=$1 file=$2
    shift 2
    local dir=$work/repro
    mkdir -p "$dir"
    write_reproducers "$dir"
    cp "$root/TASM80.TAB" "$dir/"
    measure "$dir" "$file" "$@"
    echo "| $label | - | $seconds s | $peak MB | $status | $(human "$binary") |" \
        "$(human "$console") | - | - | - | - |"
    rm -rf "$dir"
}

# A source with a forward reference, read from a pipe: pass 2 needs the text pass 1 kept.
run_piped_reproducer() {
    local dir=$work/repro
    mkdir -p "$dir"
    cp "$root/TASM80.TAB" "$dir/"
    printf '\tjp later\nlater:\tld a,5\n' > "$dir/pipe.src"
    set +e
    (cd "$dir" && cat pipe.src | "$asm" /dev/stdin out.bin | wc -c > console
        exit "${PIPESTATUS[1]}")
    status=$?
    set -e
    echo "| $1 | - | - | - | $status | $(human "$(wc -c < "$dir/out.bin")") |" \
        "$(human "$(cat "$dir/console")") | - | - | - | - |"
    rm -rf "$dir"
}

build_type=unknown
cache=$(dirname "$asm")/CMakeCache.txt
if [[ -f $cache ]]; then
    build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$cache")
fi
echo "assembler: $asm (CMake build type ${build_type:-none}); sizes divided by $divide; limit $limit s"

dir=$work/empty
mkdir -p "$dir"
cp "$root/TASM80.TAB" "$dir/"
generate empty 1 "$dir"
measure "$dir" prog.z80 prog.bin
base=$seconds
echo "an empty run (start-up, table): $base s, $peak MB"
echo
echo "| case | size | time | peak | status | binary | console | 1/10 size | time | peak | growth |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
run_case labels "labels (each used once)" $((1000000 / divide))
run_case defines "defines (one in ten used)" $((100000 / divide))
run_case macro "calls of one macro" $((100000 / divide))
run_case conditionals "nested conditionals (held, then skipped)" $((1000 / divide))
run_case includes "files in an include tree" $((1000 / divide))
run_case long_line "bytes in one logical line (.db)" $((10000000 / divide))
run_case big_define "lines expanding a 64 KiB define" $((10000 / divide))
run_reproducer "self.z80 (includes itself, grows defines)" self.z80
run_reproducer "self2.z80 -D (includes itself, 5 doublings a level)" self2.z80 -D
run_tabled_reproducer "nops.z80 (32,768 nops a line, 8 lines, includes itself)" nops.z80
run_tabled_reproducer "doubling.z80 (60 .db lines of doubled defines)" doubling.z80
run_tabled_reproducer "getc.z80 (GETC in a file that includes itself)" getc.z80
run_tabled_reproducer "two.z80 (includes itself under two names)" two.z80
run_tabled_reproducer "zero.z80 (includes /dev/zero)" zero.z80
# Release build, this machine: fill.z80 0.29 s (19.6 MB peak, the 16 MiB binary, 300 B of
# console; it wrote 34.4 GB in 95 s before the image limit), grow.z80 0.014 s (refused, grow.bin
# unchanged; it grew without end before), errors.z80 0.019 s (1,000 messages and one more line).
run_tabled_reproducer "fill.z80 (.fill 16777216, includes itself twice)" fill.z80
run_tabled_reproducer "grow.z80 grow.bin (includes its own output)" grow.z80 grow.bin
run_tabled_reproducer "errors.z80 (2,000 errors a pass)" errors.z80
run_piped_reproducer "a source from a pipe (/dev/stdin)"
