#!/usr/bin/env python3
"""Writes a data-heavy Z80 source for measuring the directives: mostly .db/.dw lines with
strings, escapes, numbers, labels, expressions and defines as items, in every spelling, with
.equ, .org, .ds, .fill and .block among them and a few values that do not fit.

Usage: bench/gen_data_program.py LINES DIR     (writes DIR/data.z80)
"""
import os
import random
import sys


def main():
    lines, folder = int(sys.argv[1]), sys.argv[2]
    random.seed(11)
    out = ["#define LIST3 1,2,3", "#define TWO 2", "#define MSG \"hi\",0",
           "#define 199 $55", "BASE\t.equ $40", "\t.org $100"]
    words = ["Done", "Disk full", "Ready\\n", "a,b", "tab\\there", "q\\\"q", "x\\0y", "END"]
    n = 0
    last = "BASE"   # a label already defined
    while len(out) < lines:
        n += 1
        r = random.random()
        label = "d%d:" % n if random.random() < 0.6 else ""
        if r < 0.30:
            items = ['"%s"' % random.choice(words)] + [str(random.randint(0, 255))
                                                       for _ in range(random.randint(0, 2))]
            out.append('%s\t.db %s' % (label, ",".join(items)))
        elif r < 0.50:
            items = [random.choice(["%d" % random.randint(0, 255), "$%02X" % random.randint(0, 255),
                                    "%d + 1" % random.randint(0, 9), "'a'", "','", "BASE",
                                    "(BASE+2)*2", "TWO", "LIST3", "199", "%s & 255" % last,
                                    "%01010101", "BASE >> 1"])
                     for _ in range(random.randint(1, 6))]
            spelling = random.choice([".db", ".DB", ".byte", ".Byte", "DEFB", ".text"])
            out.append('%s\t%s %s' % (label, spelling, ", ".join(items)))
        elif r < 0.65:
            items = [random.choice(["$%04X" % random.randint(0, 65535), last,
                                    "BASE*256", "TWO", "-1", "1000"])
                     for _ in range(random.randint(1, 4))]
            spelling = random.choice([".dw", ".DW", ".word", "DEFW"])
            out.append('%s\t%s %s' % (label, spelling, ",".join(items)))
        elif r < 0.72:
            out.append('k%d\t.equ %d' % (n, random.randint(0, 999)))
        elif r < 0.75:
            out.append('%s\t.db MSG,LIST3' % label)
        elif r < 0.77:
            out.append('%s\tDEFM "%s"' % (label, random.choice(words)))
        elif r < 0.79:
            out.append('%s\t.ds %d' % (label, random.randint(1, 8)))
        elif r < 0.80:
            out.append('%s\t.fill %d,$%02X' % (label, random.randint(1, 8), random.randint(0, 255)))
        elif r < 0.81:
            out.append('%s\t.block %d' % (label, random.randint(1, 8)))
        elif r < 0.812:
            out.append('\t.db 300,-200,"open')          # warnings: too big, no closing quote
        elif r < 0.814:
            out.append('\t.dw 70000,$12345')
        elif r < 0.815:
            out.append('\t.db (1,2')
        else:
            out.append('%s\tld a,%d' % (label, random.randint(0, 255)))
        if label and not out[-1].startswith("k"):
            last = label[:-1]
    out.append("\t.end")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "data.z80"), "w") as f:
        f.write("\n".join(out[:lines]) + "\n")


if __name__ == "__main__":
    main()
