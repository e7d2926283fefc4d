/*
 * Runs the assembler on small sources and checks its handling of define, undefine, defcont and
 * macro lines through the bytes, console, exit status and listing that come out. Most cases sit in
 * tables that a test walks, each case in a temp_dir of its own and under a SCOPED_TRACE that names
 * it when it fails. Consoles and listings are compared as whole text, so an extra message, a
 * message in the wrong pass or a changed blank fails the case. Sources given to assemble_small
 * appear as prog.asm in messages and prog.lst in listings.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

static const char *const banner = BANNER;

// The console of a two-pass run whose passes print the same messages.
static std::string same_in_both_passes(const std::string &messages)
{
    // Passing the same text twice also demands that pass 2 starts without the defines pass 1 left;
    // otherwise the second half of the console would differ.
    return two_pass_console(messages, messages);
}

// The "#define" lines that -D prints for the defines left at the end of pass 1.
static std::string defines_shown(const std::string &console)
{
    std::string shown;
    size_t at = 0;
    // The search resumes at the newline of the line just taken, so a second "#define " inside one
    // line is not counted again. Banner and pass lines are dropped, and the kept newlines let the
    // result be compared directly with a table string.
    while ((at = console.find("#define ", at)) != std::string::npos) {
        size_t end = console.find('\n', at);
        shown += console.substr(at, end - at + 1);
        at = end;
    }
    return shown;
}

// The expected lists are in name order, with contents in capitals and blanks exactly as shown.
// KOVRA is in each list though no source here defines it. In "Defcont" the last define, Y, is
// undefined before +2 arrives, so the text is dropped and X stays 5+1, not 5+1+2. In the binding
// case, calling TWICE(3) leaves A as 3 in the list, yet +1 still goes to X.
static const struct {
    const char *name, *source, *defines;
} contents_cases[] = {
    {"Blanks", "#define  X   5\n#define Y\n#define Z\t \n",
     "#define KOVRA \n#define X   5\n#define Y  \n#define Z  \n"},
    {"ParameterLists",
     "#define F(a,b) a+b\n#define G (a,b) a+b\n#define H(a)a+1\n",
     "#define F A+B\n#define G (A,B) A+B\n#define H +1\n#define KOVRA \n"},
    {"CommentEndsContentsBackslashStays", "#define X 1 \\ 2 ; dropped\n",
     "#define KOVRA \n#define X 1 \\ 2 \n"},
    {"QuotesAndConstantsKeepSemicolon", "#define X .db \";\",';' ; dropped\n",
     "#define KOVRA \n#define X .DB \";\",';' \n"},
    {"DefcontCommentDropped", "#define X 5\n#defcont +1 ; dropped\n",
     "#define KOVRA \n#define X 5+1 \n"},
    {"CaseBlindNames", "#Define x 1\n#DEFINE X X+1\n", "#define KOVRA \n#define X 1+1\n"},
    {"Defcont", "#define X 5\n#defcont +1\n#define Y 1\n#undefine Y\n#defcont +2\n",
     "#define KOVRA \n#define X 5+1\n"},
    {"DefcontFindsItsDefineAfterBinding",
     "#define TWICE(A) 2*A\n#define X 5\n .db TWICE(3)\n#defcont +1\n",
     "#define A 3\n#define KOVRA \n#define TWICE 2*A\n#define X 5+1\n"},
    {"NothingAfterDefineOrMacro", "#define\n#macro\n ld a,1\n#endmacro\n", "#define KOVRA \n"},
};

TEST(PreopRun, DefineContents)
{
    for (const auto &c : contents_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result run;
        assemble_small(dir, c.source, "-D", &run);
        EXPECT_EQ(defines_shown(run.console), c.defines);
    }
}

static const struct {
    const char *name, *source, *bytes, *messages;
} message_cases[] = {
    {"UndefineTwice", "#define X 1\n#undefine x\n#undefine X\n#ifdef X\n ld a,1\n#endif\n", "",
     "prog.asm line 3: Macro \"X\" was already undefined\n"},
    {"UndefineAsWritten", "#undefine  some Name \n", "",
     "prog.asm line 1: Macro \"some Name \" was already undefined\n"},
    {"UndefineAlone", " ld a,1\n#undefine\n", "3E 01",
     "prog.asm line 2: No argument for directive undefine.\n"},
    {"DefineAlone", "#define\n#ifdef KOVRA\n ld a,1\n#endif\n", "3E 01",
     "prog.asm line 1: No argument for directive define.\n"},
    {"MacroAloneSkipsItsBody", "#macro\n ld a,1\n#endmacro\n ld a,2\n", "3E 02",
     "prog.asm line 1: No argument for directive macro.\n"},
};

TEST(PreopRun, MessagesInBothPasses)
{
    for (const auto &c : message_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result run;
        // The bytes are checked although the run fails: a message does not stop the assembly, so
        // the statements after the faulty line must still give their code.
        EXPECT_EQ(assemble_small(dir, c.source, "", &run), hex_bytes(c.bytes));
        EXPECT_EQ(run.console, same_in_both_passes(c.messages));
        EXPECT_EQ(run.status, 1);
    }
}

TEST(PreopRun, DefcontBeforeAnyDefineOfThePass)
{
    temp_dir dir;
    run_result run;
    // The define at the end is what gives the test its force: if pass 2 still remembered it as the
    // last define, #defcont would append to it and .show would print "KOVRA = 5" there.
    assemble_small(dir, "#defcont 5\n .show KOVRA\n#define KOVRA\n", "", &run);
    EXPECT_EQ(run.console, same_in_both_passes("KOVRA = \n"));
    EXPECT_EQ(run.status, 0);
}

TEST(PreopRun, UnknownCommandReportedOnce)
{
    temp_dir dir;
    run_result run;
    EXPECT_EQ(assemble_small(dir, " ld a,1\n#foo bar\n# define X 2\n#ifndef X\n ld a,2\n#endif\n",
                             "", &run),
              hex_bytes("3E 01 3E 02"));
    // Written out in full because the passes differ: unknown commands are reported in pass 1 only,
    // yet the exit status is still 1.
    EXPECT_EQ(run.console, std::string(banner) +
                               "Pass 1 ...\n"
                               "prog.asm line 2: Invalid pre-operation #FOO.\n"
                               "prog.asm line 3: Invalid pre-operation #.\n"
                               "Done.\n"
                               "Pass 2 ...\n"
                               "Done.\n");
    EXPECT_EQ(run.status, 1);
}

// In NestedMacroIsText the inner #endmacro does not close M. Calling M gives 06 02 and records N,
// whose call then gives 3E 01. A macro met again replaces the earlier body, so only 3E 05 comes
// out.
static const struct {
    const char *name, *source, *bytes;
} macro_cases[] = {
    {"BlankLinesAndComments",
     "#macro LOADS\n ld a,1 ; load\n   \n\n ld b,2\n#ENDMACRO\n LOADS\n ld a,3\n",
     "3E 01 06 02 3E 03"},
    {"EndmacroInAnyCase", "#macro M\n ld a,1\n#EndMacro ; done\n M\n M\n", "3E 01 3E 01"},
    {"EndmacroAloneDoesNothing", "#endmacro\n ld a,1\n", "3E 01"},
    {"NestedMacroIsText",
     "#macro M\n#macro N\n ld a,1\n#endmacro\n ld b,2\n#endmacro\n M\n N\n",
     "06 02 3E 01"},
    {"StatementsSplitInTheBody", "#macro M\n ld a,1 \\ ld b,2\n#endmacro\n M\n", "3E 01 06 02"},
    {"MetAgainRecordsAfresh", "#macro M\n ld a,4\n#endmacro\n#macro M\n ld a,5\n#endmacro\n M\n",
     "3E 05"},
};

TEST(PreopRun, MacroRecording)
{
    for (const auto &c : macro_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result run;
        EXPECT_EQ(assemble_small(dir, c.source, "", &run), hex_bytes(c.bytes));
        // No message may appear, which makes a stray #endmacro and a second recording of the same
        // name silent as well as harmless to the bytes.
        EXPECT_EQ(run.console, same_in_both_passes(""));
        EXPECT_EQ(run.status, 0);
    }
}

TEST(PreopRun, MacroListsItsBodyLines)
{
    temp_dir dir;
    assemble_small(dir,
                   " nop\n"
                   "#macro M(v)\n"
                   " ld a,v ; gone\n"
                   "\n"
                   " ld b,v\n"
                   "#endmacro\n"
                   " M(5)\n",
                   "-T");
    EXPECT_EQ(dir.read("prog.lst"),
              "Table file generated by Tolvern's Assembler\n"
              "    1 0000: 00 -  -  -   nop\n"
              "    2 0001: -  -  -  -  #macro M(v)\n"
              "    3 0001~              ld a,v \n"
              "    5 0001~              ld b,v\n"
              "    6 0001~             #endmacro\n"
              "    7 0001: 3E 05 06 05  M(5)\n"
              "    8 0005: \n");
}

TEST(PreopRun, MacroInsideAnExpansionListsNothing)
{
    temp_dir dir;
    EXPECT_EQ(assemble_small(dir,
                             "#define MK #macro INNER\\ ld a,2\\#endmacro\n"
                             " MK\n"
                             " INNER\n",
                             "-T"),
              hex_bytes("3E 02"));
    EXPECT_EQ(dir.read("prog.lst"),
              "Table file generated by Tolvern's Assembler\n"
              "    1 0000: -  -  -  -  #define MK #macro INNER\\ ld a,2\\#endmacro\n"
              "    2 0000: -  -  -  -   MK\n"
              "    3 0000: 3E 02 -  -   INNER\n"
              "    4 0002: \n");
}

// A #macro on the last line, or with body statements on its own line: each physical line is
// listed once.
TEST(PreopRun, MacroListingOnSplitAndLastLines)
{
    static const struct { const char *source, *listing; } cases[] = {
        {" nop\n#macro M",
         "    1 0000: 00 -  -  -   nop\n"
         "    2 0001: Error: Missing #ENDMACRO for the macro opened at line 2.\n"
         "    2 0001: -  -  -  -  #macro M"},
        {"#macro M \\ nop\n nop\n#endmacro\n M\n",
         "    1 0000: -  -  -  -  #macro M \\ nop\n"
         "    2 0000~              nop\n"
         "    3 0000~             #endmacro\n"
         "    4 0000: 00 00 -  -   M\n"
         "    5 0002: \n"},
        {"#macro M\n nop\n\n#endmacro \\ ld a,1\n M\n",
         "    1 0000: -  -  -  -  #macro M\n"
         "    2 0000~              nop\n"
         "    4 0000: 3E 01 -  -  #endmacro \\ ld a,1\n"
         "    5 0002: 00 -  -  -   M\n"
         "    6 0003: \n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        temp_dir dir;
        assemble_small(dir, c.source, "-T");
        EXPECT_EQ(dir.read("prog.lst"),
                  std::string("Table file generated by Tolvern's Assembler\n") + c.listing);
    }
}

// A macro body that its file ends inside is reported once, in pass 2, under the #macro line; the
// bytes before it are unchanged, and its listing ends with the error on a line of its own.
TEST(PreopRun, MacroOpenAtTheEndOfTheFile)
{
    // Statements after the open #macro are swallowed, so only 3E 01 remains in the first case. The
    // second has no macro name: that complaint comes in both passes, the missing end only in pass
    // 2.
    static const struct { const char *source, *bytes, *pass1, *pass2; } cases[] = {
        {" ld a,1\n#macro M\n ld a,2\n ld b,3", "3E 01", "",
         "prog.asm line 2: Missing #ENDMACRO for the macro opened at line 2.\n"},
        {"#macro\n ld a,2\n", "", "prog.asm line 1: No argument for directive macro.\n",
         "prog.asm line 1: No argument for directive macro.\n"
         "prog.asm line 1: Missing #ENDMACRO for the macro opened at line 1.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        temp_dir dir;
        run_result run;
        EXPECT_EQ(assemble_small(dir, c.source, "-T", &run), hex_bytes(c.bytes));
        EXPECT_EQ(run.console, two_pass_console(c.pass1, c.pass2));
        EXPECT_EQ(run.status, 1);
    }
    temp_dir dir;
    assemble_small(dir, " nop\n#macro M\n ld a,2\n", "-T");
    // Here the source ends with a newline after the body, so the error follows the last body line
    // without a line number or address, and no closing address line comes after it.
    EXPECT_EQ(dir.read("prog.lst"),
              "Table file generated by Tolvern's Assembler\n"
              "    1 0000: 00 -  -  -   nop\n"
              "    2 0001: -  -  -  -  #macro M\n"
              "    3 0001~              ld a,2\n"
              "Error: Missing #ENDMACRO for the macro opened at line 2.\n");
}
