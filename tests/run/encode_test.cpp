#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// Writes the small table (with extra lines) and prog.z80 into dir and runs the flags on it.
static run_result run(const temp_dir &dir, const std::string &source, const std::string &flags,
                      const std::string &extra_table = "")
{
    dir.write("TASM80.TAB", small_table() + extra_table);
    dir.write("prog.z80", source);
    return run_assembler(dir, "prog.z80 " + flags);
}

static const struct {
    const char *name, *source, *bytes, *messages;
} encode_cases[] = {
    {"Immediates", " ld a,5\n ld a,300\n ld hl,300\n im 0\n ld a,\n ld a,-1\n",
     "3E 05 3E 2C 21 2C 01 ED 46 3E 00 3E FF",
     "prog.z80 line 2: Warning: Value 300 does not fit in a byte; $2C written.\n"},
    {"JumpRange",
     " .org $100\n jr $102\n .org $100\n jr $181\n .org $100\n jr $182\n"
     " .org $100\n jr $82\n .org $100\n jr $81\n .org $100\n jr c,$+2\n",
     "18 00 18 7F 18 80 18 80 18 7F 38 00",
     "prog.z80 line 6: Distance to $182 exceeded relative jump range by 1 bytes.\n"
     "prog.z80 line 10: Distance to $81 exceeded relative jump range by 1 bytes.\n"},
    {"DisplacementRange", " ld a,(ix+127)\n ld a,(ix-128)\n ld a,(ix+128)\n ld a,(ix-129)\n",
     "DD 7E 7F DD 7E 80 DD 7E 80 DD 7E 7F",
     "prog.z80 line 3: IX/IY offset +128 exceeded relative range.\n"
     "prog.z80 line 4: IX/IY offset -129 exceeded relative range.\n"},
    {"BitRange", " bit 7,a\n bit 8,a\n bit -1,a\n bit 0,a\n", "CB 7F CB 47 CB 7F CB 47",
     "prog.z80 line 2: Value 8 is outside of possible bit range 0-7.\n"
     "prog.z80 line 3: Value -1 is outside of possible bit range 0-7.\n"},
    {"DisplacementThenOrValue", " rlc (ix+1)\n rlc (ix)\n", "DD CB 01 06 DD CB 00 06", ""},
    // the two-capture forms test no displacement or bit range; their byte fields warn
    {"TwoCaptures", " bit 1,(ix+4)\n ld (ix+2),7\n bit 9,(ix+300)\n ld (ix-1),256\n",
     "DD CB 04 4E DD 36 02 07 DD CB 2C 4E DD 36 FF 00",
     "prog.z80 line 3: Warning: Value 300 does not fit in a byte; $2C written.\n"
     "prog.z80 line 4: Warning: Value 256 does not fit in a byte; $00 written.\n"},
    {"OperandSeesItsOwnAddress", " nop\n ld a,$\n ld hl,$+$100\n", "00 3E 01 21 03 01", ""},
    // the operand is named as written, blanks removed
    {"UndefinedOperandStillEncoded", " ld hl, nowhere\n", "21 FF FF",
     "prog.z80 line 1: Label error in NOWHERE\n"},
};

// 1 when a message is an error: a warning leaves the status 0.
static int status_of(const char *messages)
{
    std::string text = messages;
    for (size_t start = 0; start < text.size(); start = text.find('\n', start) + 1) {
        if (text.compare(text.find(": ", start) + 2, 9, "Warning: ") != 0)
            return 1;
    }
    return 0;
}

TEST(EncodeRun, EncodesByTheRules)
{
    for (const auto &c : encode_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result result = run(dir, c.source, "");
        EXPECT_EQ(dir.read("prog.bin"), hex_bytes(c.bytes));
        EXPECT_EQ(result.console, two_pass_console("", c.messages));
        EXPECT_EQ(result.status, status_of(c.messages));
    }
}

// A wildcard closed right before a ')' captures nothing.
TEST(EncodeRun, EmptyCaptureIsReported)
{
    temp_dir dir;
    run_result result = run(dir, " tst ( ))\n", "", "TST (*)) 77 2 NOP 1\n");
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("77 00"));
    EXPECT_EQ(result.console,
              two_pass_console("", "prog.z80 line 1: tst ()) is missing an argument relative to "
                                   "to TST (*))\n"));
    EXPECT_EQ(result.status, 1);
}

// Pass 1 alone (under -L) writes nothing and moves the address by each entry's length.
TEST(EncodeRun, PassOneOnlyMovesTheAddress)
{
    temp_dir dir;
    run_result result = run(dir, "a: ld a,(ix+1)\nb: bit 1,(ix+4)\nc: jr c,$\nd: im 0\ne:\n", "-L");
    EXPECT_EQ(result.console, "Tolvern's Assembler, June 2006\nPass 1 ...\nDone.\n");
    EXPECT_EQ(dir.read("prog.lab"), "A = $0000\nB = $0003\nC = $0007\nD = $0009\nE = $000b\n");
    EXPECT_FALSE(dir.exists("prog.bin"));
}

// Only forms matched with an operand are counted; a mnemonic used more than the records before
// it changes places with the first of them, and the groups appear in that order.
TEST(EncodeRun, StatisticsCountUsesAndReorder)
{
    temp_dir dir;
    const std::string source = "start: jr start\n ld a,5\n ld a,5\n nop\n im 0\nend: jr end\n";
    run_result result = run(dir, source, "-S");
    EXPECT_EQ(result.console, two_pass_console("", ""));
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("18 FE 3E 05 3E 05 00 ED 46 18 FE"));
    EXPECT_EQ(dir.read("stats.txt"), "****** LD group *******\n"
                                     "LD    A,*\t2\n"
                                     "****** JR group *******\n"
                                     "JR      *\t2\n"
                                     "****** IM group *******\n"
                                     "****** NOP group *******\n"
                                     "****** BIT group *******\n"
                                     "****** RLC group *******\n");

    run(dir, source, "-L -S");
    EXPECT_EQ(dir.read("prog.lab"), "END = $0009\nSTART = $0000\n");
    EXPECT_EQ(dir.read("stats.txt"), "****** NOP group *******\n"
                                     "****** IM group *******\n"
                                     "****** LD group *******\n"
                                     "****** JR group *******\n"
                                     "****** BIT group *******\n"
                                     "****** RLC group *******\n");
}

// An operand's value can assemble other statements (a define whose contents include a file):
// the outer instruction keeps its own bytes.
TEST(EncodeRun, OperandThatAssemblesStatementsKeepsTheBytes)
{
    temp_dir dir;
    dir.write("sub.inc", " nop\n");
    std::string source = "#define X #include \"sub.inc\" \\ 5\n ld a,X\n halt\n";
    std::string bytes = assemble_source(dir, source);
    EXPECT_EQ(bytes, hex_bytes("3E 05 76"));
}
