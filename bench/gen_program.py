#!/usr/bin/env python3
"""Writes one generated Z80 program in three syntaxes, for comparing assemblers.

Usage: gen_program.py LINES DIR

Writes DIR/prog.z80 (this assembler), DIR/prog.s and DIR/prog.ld (GNU as, and the linker
script that places its sections) and DIR/prog.asm (pasmo). All three have LINES lines and
assemble to the same bytes in the same order.

The program is built from routines: a label, a few instructions of every kind, loops closed
by relative jumps, calls and jumps to routines before and after it, data tables, equates and
comments. A new block with its own origin starts every few thousand lines, so the addresses
stay inside 64 KiB. Blocks may share addresses; the bytes are still the same sequence in all
three outputs: this assembler writes them in the order assembled, GNU as gets one section per
block whose load addresses follow each other, and pasmo's listing of pass 2 gives the order.

Expressions are kept to forms that every assembler reads the same way: label+n, equate+n,
and one parenthesised product among the equates.
"""
import random
import sys

BLOCK_LINES = 3000          # a new origin after about this many lines
BLOCK_BYTES = 0x2F00        # or when the block's code reaches this size
FORWARD_REACH = 40          # calls reach at most this many routines ahead
INDENT = " " * 8

REGS = "abcdehl"
PAIRS = ["bc", "de", "hl", "sp"]
STACK_PAIRS = ["bc", "de", "hl", "af"]
ALU = ["add a,", "adc a,", "sub ", "sbc a,", "and ", "xor ", "or ", "cp "]
SHIFTS = ["rlc", "rl", "rrc", "rr", "sla", "sra", "srl"]
CONDS = ["nz", "z", "nc", "c", "po", "pe", "p", "m"]
JR_CONDS = ["nz", "z", "nc", "c"]
IMPLIED1 = ["daa", "cpl", "ccf", "scf", "nop", "di", "ei", "exx", "rlca", "rla", "rrca",
            "rra", "ex de,hl", "ex af,af'", "ex (sp),hl", "ld sp,hl", "jp (hl)", "halt"]
IMPLIED2 = ["neg", "ldi", "ldir", "ldd", "lddr", "cpi", "cpir", "cpd", "cpdr", "ini", "inir",
            "ind", "indr", "outi", "otir", "outd", "otdr", "rld", "rrd", "reti", "retn",
            "im 0", "im 1", "im 2", "ld a,i", "ld i,a", "ld a,r", "ld r,a", "ex (sp),ix",
            "ld sp,iy", "jp (ix)", "push ix", "pop iy", "inc ix", "dec iy"]
COMMENTS = ["next entry", "save the count", "wait for the port", "low byte", "high byte",
            "loop until zero", "keep flags", "restore", "advance pointer", "scale by two",
            "clear carry", "set up the table", "index into buffer"]
TEXTS = ["Ready", "Error", "Press a key", "Loading", "Done", "Out of memory", "Hello",
         "Bad command", "Disk full", "OK"]

# Equates at the start of the program: (name, expression in this assembler's hex form).
HEADER_EQUATES = [
    ("PORT_DATA", "$10"), ("PORT_STATUS", "$11"), ("PORT_CTRL", "$12"), ("ROWS", "24"),
    ("COLS", "40"), ("SCREEN", "$4000"), ("SCREEN_SIZE", "(ROWS*COLS)"),
    ("BUFFER", "$F000"), ("BUFFER_END", "BUFFER+256"), ("STACK_TOP", "$FF00"),
    ("KEY_ENTER", "13"), ("KEY_ESC", "27"), ("MASK_LOW", "$0F"), ("MASK_HIGH", "$F0"),
    ("FLAG_READY", "1"), ("FLAG_BUSY", "2"), ("TICKS", "50"), ("VECTOR", "$0038"),
]
CONST8 = ["KEY_ENTER", "KEY_ESC", "MASK_LOW", "MASK_HIGH", "FLAG_READY", "FLAG_BUSY", "TICKS",
          "ROWS", "COLS"]
CONST16 = ["SCREEN", "SCREEN_SIZE", "BUFFER", "BUFFER_END", "STACK_TOP", "VECTOR"]
PORTS = ["PORT_DATA", "PORT_STATUS", "PORT_CTRL"]


class Gen:
    """Produces the program as neutral lines: (kind, payload), with hex written as $XX."""

    def __init__(self, lines):
        self.rnd = random.Random(1234)
        self.target = lines
        self.out = []             # neutral lines
        self.routine = 0          # number of the routine being written
        self.max_ref = 0          # highest routine number referred to
        self.data_labels = []     # data tables already defined
        self.equates = []         # equates defined inside the blocks
        self.block = -1
        self.pc = 0
        self.block_start = 0
        self.block_lines = 0
        self.orgs = []            # origin of each block

    def pick(self, seq):
        return seq[int(self.rnd.random() * len(seq))]

    def num(self, lo, hi):
        return lo + int(self.rnd.random() * (hi - lo + 1))

    def chance(self, p):
        return self.rnd.random() < p

    def emit(self, kind, payload, size=0):
        self.out.append((kind, payload))
        self.pc += size
        self.block_lines += 1

    def imm8(self):
        r = self.rnd.random()
        if r < 0.4:
            return str(self.num(0, 255))
        if r < 0.7:
            return "$%02X" % self.num(0, 255)
        if r < 0.9:
            return self.pick(CONST8)
        return self.pick(CONST8) + "+" + str(self.num(1, 9))

    def disp(self):
        d = self.num(-128, 127)
        return "%+d" % d

    def index_reg(self):
        return "ix" if self.chance(0.6) else "iy"

    def code_ref(self):
        """A routine before or after this one, sometimes with an offset."""
        if self.chance(0.5) or self.routine == 0:
            target = self.routine + self.num(1, FORWARD_REACH)
        else:
            target = self.routine - self.num(1, min(self.routine, 2000))
        self.max_ref = max(self.max_ref, target)
        return "r%d" % target

    def addr16(self):
        r = self.rnd.random()
        if r < 0.35 and self.data_labels:
            return self.pick(self.data_labels[-50:]) + ("+%d" % self.num(1, 7) if self.chance(0.3) else "")
        if r < 0.6:
            return self.pick(CONST16) + ("+%d" % self.num(1, 99) if self.chance(0.4) else "")
        if r < 0.8:
            return "$%04X" % self.num(0, 0xFFFF)
        return self.code_ref()

    def instruction(self):
        """One instruction: (text, size)."""
        k = self.num(0, 39)
        r = self.pick(REGS)
        if k < 4:
            return "ld %s,%s" % (r, self.pick(REGS)), 1
        if k < 6:
            return "ld %s,%s" % (r, self.imm8()), 2
        if k == 6:
            return ("ld %s,(hl)" % r, 1) if self.chance(0.5) else ("ld (hl),%s" % r, 1)
        if k == 7:
            return "ld (hl),%s" % self.imm8(), 2
        if k == 8:
            return "ld %s,(%s%s)" % (r, self.index_reg(), self.disp()), 3
        if k == 9:
            return "ld (%s%s),%s" % (self.index_reg(), self.disp(), r), 3
        if k == 10:
            return "ld (%s%s),%s" % (self.index_reg(), self.disp(), self.imm8()), 4
        if k == 11:
            return self.pick(["ld a,(bc)", "ld a,(de)", "ld (bc),a", "ld (de),a"]), 1
        if k == 12:
            a = self.addr16()
            return ("ld a,(%s)" % a, 3) if self.chance(0.5) else ("ld (%s),a" % a, 3)
        if k < 15:
            p = self.pick(PAIRS)
            return "ld %s,%s" % (p, self.addr16()), 3
        if k == 15:
            return "ld %s,%s" % (self.index_reg(), self.addr16()), 4
        if k == 16:
            a = self.addr16()
            return self.pick([("ld hl,(%s)" % a, 3), ("ld (%s),hl" % a, 3),
                              ("ld de,(%s)" % a, 4), ("ld (%s),bc" % a, 4),
                              ("ld ix,(%s)" % a, 4), ("ld (%s),iy" % a, 4),
                              ("ld sp,(%s)" % a, 4)])
        if k == 17:
            return "%s %s" % (self.pick(["push", "pop"]), self.pick(STACK_PAIRS)), 1
        if k < 21:
            op = self.pick(ALU)
            r2 = self.rnd.random()
            if r2 < 0.5:
                return op + self.pick(REGS), 1
            if r2 < 0.75:
                return op + self.imm8(), 2
            if r2 < 0.85:
                return op + "(hl)", 1
            return op + "(%s%s)" % (self.index_reg(), self.disp()), 3
        if k == 21:
            op = self.pick(["inc", "dec"])
            r2 = self.rnd.random()
            if r2 < 0.5:
                return "%s %s" % (op, r), 1
            if r2 < 0.6:
                return "%s (hl)" % op, 1
            if r2 < 0.7:
                return "%s (%s%s)" % (op, self.index_reg(), self.disp()), 3
            return "%s %s" % (op, self.pick(PAIRS)), 1
        if k == 22:
            return self.pick(IMPLIED1), 1
        if k == 23:
            return self.pick(IMPLIED2), 2
        if k == 24:
            return self.pick([("add hl,%s" % self.pick(PAIRS), 1),
                              ("adc hl,%s" % self.pick(PAIRS), 2),
                              ("sbc hl,%s" % self.pick(PAIRS), 2),
                              ("add ix,%s" % self.pick(["bc", "de", "ix", "sp"]), 2),
                              ("add iy,%s" % self.pick(["bc", "de", "iy", "sp"]), 2)])
        if k == 25:
            op = self.pick(SHIFTS)
            r2 = self.rnd.random()
            if r2 < 0.6:
                return "%s %s" % (op, r), 2
            if r2 < 0.8:
                return "%s (hl)" % op, 2
            return "%s (%s%s)" % (op, self.index_reg(), self.disp()), 4
        if k < 28:
            op = self.pick(["bit", "set", "res"])
            b = self.num(0, 7)
            r2 = self.rnd.random()
            if r2 < 0.6:
                return "%s %d,%s" % (op, b, r), 2
            if r2 < 0.8:
                return "%s %d,(hl)" % (op, b), 2
            return "%s %d,(%s%s)" % (op, b, self.index_reg(), self.disp()), 4
        if k < 30:
            return "call %s" % self.code_ref(), 3
        if k == 30:
            return "call %s,%s" % (self.pick(CONDS), self.code_ref()), 3
        if k == 31:
            return "jp %s,%s" % (self.pick(CONDS), self.code_ref()), 3
        if k == 32:
            return "ret %s" % self.pick(CONDS), 1
        if k == 33:
            return "rst $%02X" % (8 * self.num(0, 7)), 1
        if k == 34:
            return self.pick([("in a,(%s)" % self.pick(PORTS), 2),
                              ("out (%s),a" % self.pick(PORTS), 2),
                              ("in %s,(c)" % r, 2), ("out (c),%s" % r, 2),
                              ("in a,($%02X)" % self.num(0, 255), 2)])
        if k == 35 and self.equates:
            return "ld a,%s" % self.pick(self.equates[-20:]), 2
        return "ld %s,%s" % (r, self.pick(REGS)), 1

    def comment(self):
        return self.pick(COMMENTS)

    def start_block(self):
        self.block += 1
        base = [0x0000, 0x4000, 0x8000, 0xC000][self.block % 4]
        org = base + ((self.block * 0x130) % 0x1000)
        self.orgs.append(org)
        self.block_lines = 0
        self.emit("c", "; block %d" % self.block)
        self.emit("org", (org, self.block))
        self.pc = org
        self.block_start = org

    def data_table(self):
        name = "d%d" % self.routine
        self.data_labels.append(name)
        r = self.rnd.random()
        if r < 0.4:
            items = [self.imm8() if self.chance(0.3) else str(self.num(0, 255))
                     for _ in range(self.num(1, 8))]
            self.emit("db", (name, items), len(items))
        elif r < 0.7:
            items = [self.code_ref() if self.chance(0.5) else "$%04X" % self.num(0, 0xFFFF)
                     for _ in range(self.num(1, 4))]
            self.emit("dw", (name, items), 2 * len(items))
        else:
            text = self.pick(TEXTS)
            self.emit("dstr", (name, text), len(text) + 1)

    def write_routine(self):
        """A routine: comment, label, body with a loop and a forward skip, exit; then maybe data."""
        i = self.routine
        if self.chance(0.3):
            self.emit("c", "; routine %d: %s" % (i, self.comment()))
        if self.chance(0.15):
            name = "k%d" % i
            self.equates.append(name)
            self.emit("equ", (name, "%d" % self.num(0, 255) if self.chance(0.5)
                              else self.pick(CONST8) + "+%d" % self.num(1, 9)))
        body = self.num(3, 12)
        loop_at = self.num(0, body - 1)
        skip_from = self.num(0, body - 1)
        first, size = self.instruction()
        if self.chance(0.5):
            self.emit("i", "r%d:\t%s" % (i, first), size)
        else:
            self.emit("i", "r%d:" % i)
            self.emit("i", INDENT + first, size)
        for n in range(body):
            if n == loop_at:
                self.emit("i", "l%d:" % i)
            if n == skip_from:
                self.emit("i", INDENT + "jr %s,s%d" % (self.pick(JR_CONDS), i), 2)
            text, size = self.instruction()
            if self.chance(0.1):
                text += "\t; " + self.comment()
            self.emit("i", INDENT + text, size)
        self.emit("i", "s%d:\t%sl%d" % (i, self.pick(["djnz ", "jr nz,", "jr "]), i), 2)
        if self.chance(0.7):
            self.emit("i", INDENT + "ret", 1)
        else:
            self.emit("i", INDENT + "jp %s" % self.code_ref(), 3)
        if self.chance(0.25):
            self.data_table()
        if self.chance(0.1):
            self.emit("b", "")
        self.routine += 1

    def generate(self):
        self.emit("c", "; Generated program for comparing assemblers.")
        for name, value in HEADER_EQUATES:
            self.emit("equ", (name, value))
        reserve = FORWARD_REACH * 2 + 40
        while len(self.out) < self.target - reserve:
            if self.block < 0 or self.block_lines >= BLOCK_LINES \
                    or self.pc - self.block_start >= BLOCK_BYTES:
                self.start_block()
            self.write_routine()
        # every routine referred to ahead gets a body, then comments pad to the exact count
        while self.routine <= self.max_ref:
            self.emit("i", "r%d:\tret" % self.routine, 1)
            self.routine += 1
        while len(self.out) < self.target:
            self.emit("c", "; end")


def render(kind, payload, syntax):
    if kind in ("i", "c"):
        text = payload
    elif kind == "b":
        return ""
    elif kind == "org":
        org, block = payload
        if syntax == "ours":
            return "\t.org $%04X" % org
        if syntax == "gnu":
            return "\t.section .b%d" % block
        return "\torg $%04X" % org
    elif kind == "equ":
        name, value = payload
        if syntax == "ours":
            text = "%s\t.equ %s" % (name, value) if len(name) % 2 else "%s = %s" % (name, value)
        elif syntax == "gnu":
            text = "%s = %s" % (name, value)
        else:
            text = "%s\tequ %s" % (name, value)
    elif kind in ("db", "dw"):
        name, items = payload
        op = {"ours": "." + kind, "gnu": ".byte" if kind == "db" else ".word",
              "pasmo": "def" + kind[1]}[syntax]
        text = "%s:\t%s %s" % (name, op, ",".join(items))
    else:
        name, s = payload
        op = "defb" if syntax == "pasmo" else ".db"
        text = '%s:\t%s "%s",0' % (name, op, s)
    if syntax == "gnu":
        text = text.replace("$", "0x")
    return text


def main():
    lines, folder = int(sys.argv[1]), sys.argv[2]
    g = Gen(lines)
    g.generate()
    for syntax, name in (("ours", "prog.z80"), ("gnu", "prog.s"), ("pasmo", "prog.asm")):
        with open("%s/%s" % (folder, name), "w") as f:
            chunk = []
            for kind, payload in g.out:
                chunk.append(render(kind, payload, syntax))
                if len(chunk) >= 10000:
                    f.write("\n".join(chunk) + "\n")
                    chunk = []
            if chunk:
                f.write("\n".join(chunk) + "\n")
    # GNU ld: each block's section at its origin (blocks may overlap: link with
    # --no-check-sections, then take the sections out one by one, in order)
    with open("%s/prog.ld" % folder, "w") as f:
        f.write("SECTIONS {\n")
        for n, org in enumerate(g.orgs):
            f.write("  .b%d 0x%04X : { *(.b%d) }\n" % (n, org, n))
        f.write("}\n")


if __name__ == "__main__":
    main()
