#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

struct outcome {
    std::string bytes;     // prog.bin of a full run
    std::string console;   // the console of that run
    int status;            // its exit status
    std::string labels;    // prog.lab of a run with -L
};

// Assembles prog.z80 twice in a fresh folder: once for the binary, once with -L for the labels.
static outcome assemble(const std::string &source, const std::string &table = small_table())
{
    temp_dir dir;
    dir.write("TASM80.TAB", table);
    dir.write("prog.z80", source);
    run_result run = run_assembler(dir, "prog.z80");
    outcome result{dir.read("prog.bin"), run.console, run.status, ""};
    run_assembler(dir, "prog.z80 -L");
    result.labels = dir.read("prog.lab");
    return result;
}

static const struct {
    const char *name, *source, *bytes, *labels, *pass1, *pass2;
} statement_cases[] = {
    {"LabelForms", " nop\nstart\nnext: ld a,1\nthen ld b,2\nloop:jr loop\n",
     "00 3E 01 06 02 18 FE", "LOOP = $0005\nNEXT = $0001\nSTART = $0001\nTHEN = $0003\n", "", ""},
    {"ColonEndsTheLabel", "here:ld a,5\nthere:\n:nop\n ld b,there\n", "3E 05 00 06 02",
     "HERE = $0000\nTHERE = $0002\n", "", ""},
    {"MnemonicInColumnOneIsALabel", "nop\n nop\n", "00", "NOP = $0000\n", "", ""},
    {"Equates", " nop\nVAL = 5\nVAL2=5\nNAME: = 6\nNAME2:=VAL+2\n ld a,VAL\n", "00 3E 05",
     "NAME = $0006\nNAME2 = $0007\nVAL = $0005\nVAL2=5 = $0001\n", "", ""},
    {"EquateLacksArguments", "VAL =\nW: =  \n", "", "",
     "prog.z80 line 1: Equate lacks arguments\nprog.z80 line 2: Equate lacks arguments\n", ""},
    {"EquateWithBadExpressionNotDefined", "X = nowhere\n", "", "",
     "prog.z80 line 1: Label error in nowhere\n", ""},
    {"EquWithoutFullStopIsAnEquate", "VAL equ 5\nW: EQU 6\n", "", "VAL = $0005\nW = $0006\n", "",
     ""},
    {"LabelInFrontOfDirective", "bytes:.db 1\nnine:.equ 9\n ld a,nine\n", "01 3E 09",
     "BYTES = $0000\nNINE = $0009\n", "", ""},
    {"ReusableLabels", "_\n jr -_\n jr _\n_\n nop\n_loop nop\n", "18 FE 18 00 00 00",
     "_LOOP = $0005\n", "", ""},
    {"PackingAndCaptures", " ld a , ( ix + 5 )\n ld a,(ix)\n ld (ix),7\n ld a,3*2\n ld a,\n",
     "DD 7E 05 DD 7E 00 DD 36 00 07 3E 06 3E 00", "", "", ""},
    // blanks dropped before a quote leave nothing behind them
    {"BlanksBeforeAQuote", " ld a, 3-'x'\n ld a , 2*'x'\n ld a,  \"y\"\n ld b,1 + 'a'\n",
     "3E 8B 3E F0 3E 79 06 62", "", "", ""},
    {"SpecificPatternFirst", " jr c,$\n jr $\n", "38 FE 18 FE", "", "", ""},
    {"ArgumentStructure", " ld a\n nop 5\n", "", "",
     "prog.z80 line 1: Invalid argument structure A.\n"
     "prog.z80 line 2: Invalid argument structure 5.\n",
     "prog.z80 line 1: Invalid argument structure A.\n"
     "prog.z80 line 2: Invalid argument structure 5.\n"},
    {"MissingArguments", " ld\n jr\n", "", "",
     "prog.z80 line 1: Missing required arguments.\n"
     "prog.z80 line 2: Missing required arguments.\n",
     "prog.z80 line 1: Missing required arguments.\n"
     "prog.z80 line 2: Missing required arguments.\n"},
    {"CommandNotFound", " foo 1,2\n Mymac(1,2) x\n", "", "",
     "prog.z80 line 1: Assembly command foo not found.\n"
     "prog.z80 line 2: Assembly command Mymac(1,2) not found.\n",
     "prog.z80 line 1: Assembly command foo not found.\n"
     "prog.z80 line 2: Assembly command Mymac(1,2) not found.\n"},
    {"MacroNotFound", " mymac(1,2)\n", "", "", "prog.z80 line 1: Macro MYMAC not found.\n",
     "prog.z80 line 1: Macro MYMAC not found.\n"},
    // a colonless label before an instruction that ends with ')' is not joined to it
    {"LabelBeforeParenthesis", " nop\nloop ld a,(ix)\n", "00 DD 7E 00", "LOOP = $0001\n", "", ""},
    {"ColonLabelBeforeParenthesis", " nop\nloop: ld a,(ix)\n", "00 DD 7E 00", "LOOP = $0001\n", "",
     ""},
    {"DefinesAsStatements", "#define LOADA ld a,\n loada 5\n loada\nstart loada 7\n",
     "3E 05 3E 00 3E 07", "START = $0004\n", "", ""},
    {"DefineWithoutContentsIsEmpty", " kovra\n kovra nop\nx kovra\n nop\n", "00 00", "X = $0001\n",
     "", ""},
    {"MacroInColumnOneDefinesNoLabel", "#define M(x) ld a,x\nM(3)\n nop\nM(4)\n", "3E 03 00 3E 04",
     "", "", ""},
    {"StatementsAfterBackslashReportTheirLine", " ld \\ nop\n", "00", "",
     "prog.z80 line 1: Missing required arguments.\n",
     "prog.z80 line 1: Missing required arguments.\n"},
};

TEST(StatementRun, AssemblesEachForm)
{
    for (const auto &c : statement_cases) {
        SCOPED_TRACE(c.name);
        outcome result = assemble(c.source);
        EXPECT_EQ(result.bytes, hex_bytes(c.bytes));
        EXPECT_EQ(result.console, two_pass_console(c.pass1, c.pass2));
        EXPECT_EQ(result.status, *c.pass1 || *c.pass2 ? 1 : 0);
        EXPECT_EQ(result.labels, c.labels);
    }
}

// More than the old fixed tables held: reusable labels, statements and long captures.
TEST(StatementRun, TablesGrowWithTheSource)
{
    std::string source, bytes;
    for (int i = 0; i < 300; i++) {
        source += "_\n jr -_\n";
        bytes += "18 FE ";
    }
    for (int i = 0; i < 17000; i++) {
        source += " nop\n";
        bytes += "00 ";
    }
    std::string name(120, 'n');
    source += name + " = 7\n ld a,(" + name + ")\n";
    bytes += "3E 07";
    outcome result = assemble(source);
    EXPECT_TRUE(result.bytes == hex_bytes(bytes));
    EXPECT_EQ(result.console, two_pass_console("", ""));
}

// Pass 2 assembles a different branch than pass 1: the cached entry does not fit and the
// group is searched again from its start.
TEST(StatementRun, CacheRetriedWhenPassesDiffer)
{
    outcome result = assemble("#if later\n ld a,5\n#else\n ld b,5\n#endif\nlater: nop\n");
    EXPECT_EQ(result.bytes, hex_bytes("3E 05 00"));
    EXPECT_EQ(result.console, two_pass_console("", ""));

    // the cached entry would fit as well, but an earlier one of the group fits first
    result = assemble("#if later\n ld a,(ix+1)\n#else\n ld a,5\n#endif\nlater: nop\n");
    EXPECT_EQ(result.bytes, hex_bytes("DD 7E 01 00"));
    EXPECT_EQ(result.console, two_pass_console("", ""));

    const std::string table = "RET \"\" C9 1 NOP 1\nRET NZ C0 1 NOP 1\nRET Z C8 1 NOP 1\n";
    result = assemble("#if later\n ret\n#else\n ret z\n#endif\nlater: ret nz\n", table);
    EXPECT_EQ(result.bytes, hex_bytes("C9 C0"));
    EXPECT_EQ(result.console, two_pass_console("", ""));
}

// Pass 2 encodes a plain statement from pass 1's record of it; an .ADDINSTR in pass 1 moves the
// entries of the groups after the one it grows, so then every statement is matched anew.
TEST(StatementRun, RecordsOfPassOneStillHoldInPassTwo)
{
    const std::string table = "LD A,* 3E 2 NOP 1\nJP * C3 3 NOP 1\nLD (IX*),* 36DD 4 ZIX 1\n";
    outcome result = assemble(" jp 1234h\n .addinstr LD B,* 06 2 NOP 1\n jp 5678h\n ld b,1\n",
                              table);
    EXPECT_EQ(result.bytes, hex_bytes("C3 34 12 C3 78 56 06 01"));
    EXPECT_EQ(result.console, two_pass_console("", ""));

    // two captures, an index without an offset, blanks packed away, a label before it
    result = assemble(" ld (ix+2),3\n ld ( ix ) , 4\nx: ld a , x\n ld a,\n", table);
    EXPECT_EQ(result.bytes, hex_bytes("DD 36 02 03 DD 36 00 04 3E 08 3E 00"));
    EXPECT_EQ(result.console, two_pass_console("", ""));
}

// A file that pass 1 rewrites holds other statements in pass 2: the record of the statement
// pass 1 met there does not fit them, and they are matched anew.
TEST(StatementRun, FileRewrittenBetweenThePasses)
{
    temp_dir dir;
    dir.write("TASM80.TAB", repo_table());
    dir.write("part.z80", " ld a,1\n ld a,2\n");
    dir.write("prog.z80", "#include \"part.z80\"\n .echo > part.z80 \" ld a,(hl)\"\n ld a,3\n");
    run_result run = run_assembler(dir, "prog.z80");
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("7E 3E 03"));
    EXPECT_EQ(run.status, 0);
}
