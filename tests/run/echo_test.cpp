#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// Assembles prog.asm with the small table and returns the run.
static run_result assemble(const temp_dir &dir, const std::string &source)
{
    dir.write("TASM80.TAB", small_table());
    dir.write("prog.asm", source);
    return run_assembler(dir, "prog.asm");
}

static const struct {
    const char *name, *source, *printed;
} console_cases[] = {
    {"StringAndValue", " .echo \"x\",5\n", "x5\n"},
    {"SignedDecimal", " .echo -1,\" \",$7FFFFFFF+1\n", "-1 -2147483648\n"},
    {"PercentUnchanged", " .echo \"100%d %s\"\n", "100%d %s\n"},
    {"NothingBetweenItems", " .echo 1, 2 ,\"a\" , \"b\"\n", "12ab\n"},
    {"Alone", " .echo\n", "\n"},
    {"EmptyItems", " .echo 1,,2,\n", "102\n"},
    {"OneLineBreakForDefineItems",
     "#define INNER \"in\",2\n#define ITEMS \"a\",INNER,1\n .echo ITEMS,\"b\"\n .echo KOVRA\n",
     "ain21b\n\n"},
    {"AfterLabel", "here nop\n there .echo \"at \",here,\" \",there\n", "at 0 1\n"},
    {"TwoLines", " .echo \"one\"\n .echo \"two\"\n", "one\ntwo\n"},
};

TEST(EchoRun, ConsoleOnceInPassTwo)
{
    for (const auto &c : console_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result run = assemble(dir, c.source);
        EXPECT_EQ(run.console, two_pass_console("", c.printed));
        EXPECT_EQ(run.status, 0);
    }
}

// Once an expression of the line has failed, every later expression item prints "(error)".
TEST(EchoRun, FailedItemsPrintError)
{
    temp_dir dir;
    run_result run = assemble(dir, " .echo 1,nowhere,\"s\",2\n .echo 3\n");
    EXPECT_EQ(run.console,
              two_pass_console("", "1(error)s(error)\nprog.asm line 1: Label error in nowhere\n"
                                   "3\n"));
    EXPECT_EQ(run.status, 1);
}

TEST(EchoRun, TruncateAndAppendAcrossPasses)
{
    temp_dir dir;
    run_result run = assemble(dir,
                              " .echo > first.txt \"a\",1\n"
                              " .echo >> first.txt \"b\"\n"
                              " .echo >> second.txt \"c\"\n"
                              " .echo >>second.txt 2\n"
                              " .echo > empty.txt\n");
    EXPECT_EQ(dir.read("first.txt"), "a1b");
    EXPECT_EQ(dir.read("second.txt"), "c2c2");
    EXPECT_TRUE(dir.exists("empty.txt"));
    EXPECT_EQ(dir.read("empty.txt"), "");
    EXPECT_EQ(run.console, two_pass_console("", ""));
    EXPECT_EQ(run.status, 0);
}

// The file name keeps its case and blanks; only the lookup among the defines ignores case.
TEST(EchoRun, FileNamesAsWritten)
{
    temp_dir dir;
    run_result run = assemble(dir,
                              "#define LOG \"Log.txt\"\n"
                              " .echo > Out.Txt \"a\"\n"
                              " .echo > \"My File.txt\" \"b\"\n"
                              " .echo > log \"c\"\n"
                              " .echo > \"L\\x.txt\" \"d\"\n");
    EXPECT_EQ(dir.read("Out.Txt"), "a");
    EXPECT_FALSE(dir.exists("OUT.TXT"));
    EXPECT_EQ(dir.read("My File.txt"), "b");
    EXPECT_EQ(dir.read("Log.txt"), "c");
    EXPECT_EQ(dir.read("Lx.txt"), "d");
    EXPECT_EQ(run.console, two_pass_console("", ""));
}

// The nested run appends the define's items under the same name, and the outer list goes on.
TEST(EchoRun, DefineItemsIntoFile)
{
    temp_dir dir;
    run_result run = assemble(dir,
                              "#define INNER 3,\"d\"\n"
                              "#define ITEMS \"b\",2,INNER\n"
                              " .echo > Out.txt \"a\",ITEMS,\"c\",KOVRA,4\n"
                              " .echo >> Out.txt ITEMS\n");
    EXPECT_EQ(dir.read("Out.txt"), "ab23dc4b23d");
    EXPECT_FALSE(dir.exists("OUT.TXT"));
    EXPECT_EQ(run.console, two_pass_console("", ""));
}

// The name the target define gave stays the name after a define item, even when it is the name
// of a define itself; a failed expression is written as "(error)" in the file too.
TEST(EchoRun, DefineItemsIntoFileNamedByADefine)
{
    temp_dir dir;
    run_result run = assemble(dir,
                              "#define TARGET \"B\"\n"
                              "#define B \"c.txt\"\n"
                              "#define ITEMS 1,2\n"
                              " .echo > target \"x\",ITEMS,\"y\",nowhere\n");
    EXPECT_EQ(dir.read("B"), "x12y(error)");
    EXPECT_FALSE(dir.exists("c.txt"));
    EXPECT_EQ(run.console, two_pass_console("", "prog.asm line 4: Label error in nowhere\n"));
    EXPECT_EQ(run.status, 1);
}

static const struct {
    const char *name, *source, *message;
} target_cases[] = {
    {"NoName", " .echo > \n", "No filename given for echo target."},
    {"NoNameAfterAppend", " .echo >>\n", "No filename given for echo target."},
    {"EmptyQuotedName", " .echo > \"\" 1\n", "No filename given for echo target."},
    {"DefineWithoutContents", " .echo > kovra 1\n",
     "Define KOVRA holds no filename for echo target."},
    {"DefineOfBlanks", "#define NONE\n .echo > none 1\n",
     "Define NONE holds no filename for echo target."},
    {"CannotOpen", " .echo > nodir/x.txt \"a\"\n", "Failed to open file \"nodir/x.txt\" for echo"},
};

TEST(EchoRun, TargetErrorsInBothPasses)
{
    for (const auto &c : target_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result run = assemble(dir, c.source);
        std::string line = std::string("prog.asm line ") + (c.source[0] == '#' ? "2" : "1") +
                           ": " + c.message + "\n";
        EXPECT_EQ(run.console, two_pass_console(line, line));
        EXPECT_EQ(run.status, 1);
    }
}

// A define that names itself stops the echo at a fixed depth; the file holds what came before.
TEST(EchoRun, EndlessDefineItemsIntoFile)
{
    temp_dir dir;
    run_result run = assemble(dir,
                              "#define TWICE TWICE,TWICE\n"
                              " .echo > out.txt \"a\",TWICE,\"b\"\n"
                              " .echo \"c\",TWICE,\"d\"\n");
    EXPECT_EQ(dir.read("out.txt"), "a");
    std::string message = "Define items nested more than " +
                          std::to_string(MAX_DIRECTIVE_LEVEL) + " levels deep.\n";
    EXPECT_EQ(
        run.console,
        two_pass_console("prog.asm line 2: " + message + "prog.asm line 3: " + message,
                         "prog.asm line 2: " + message + "cprog.asm line 3: " + message + "\n"));
    EXPECT_EQ(run.status, 1);
}

// Each pass reads its source whole when it starts: what pass 1 appends to its own source is read
// by pass 2 only.
TEST(EchoRun, SourceChangedByItsOwnEchoIsReadInTheNextPass)
{
    temp_dir dir;
    run_result run;
    std::string bytes = assemble_small(dir, " .echo >> prog.asm \" nop\\n\"\n ld a,1\n", "", &run);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(bytes, hex_bytes("3E 01 00"));
    EXPECT_EQ(dir.read("prog.asm"), " .echo >> prog.asm \" nop\\n\"\n ld a,1\n nop\n nop\n");
}
