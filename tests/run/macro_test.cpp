/*
 * Assembles short programs built on #define, #defcont, #macro and GETC and checks their bytes,
 * console text and exit status. Tables hold the cases, and a loop runs each row in its own folder
 * through assemble_small. two_pass_console builds the expected console from the messages of pass 1
 * and pass 2, which are kept apart because some errors show up in both passes and others only in
 * the second. Programs with endless expansion end in an ordinary line whose bytes show that
 * assembly carries on afterwards.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// An argument counts as one term: TWICE(1+2) with body 2*X gives 6, where plain text replacement
// would give 4. Parameters stay defined after the call, so a later X is still 3 from TWICE(3). For
// the same reason F(5) takes B from an earlier define, 5-1=4. In F(A+1) the old text of A goes in
// first, so A becomes 3+1 and not a define that refers to itself, and the result is 8.
static const struct {
    // Here bytes is hex text that goes through hex_bytes, so a 00 can be written without ending
    // the string.
    const char *name, *source, *bytes;
} expansion_cases[] = {
    {"ArgumentIsATermOfItsOwn",
     "#define TWICE(X) 2*X\n ld a,TWICE(1+2)\n ld b,TWICE(3)\n ld a,X\n", "3E 06 06 06 3E 03"},
    {"TwoArguments", "#define F(A,B) A-B\n ld a,F(5,3)\n", "3E 02"},
    {"MissingArgumentKeepsTheOldDefine", "#define F(A,B) A-B\n#define B 1\n ld a,F(5)\n", "3E 04"},
    {"ExtraArgumentRebindsTheLast", "#define F(A,B) A-B\n ld a,F(5,3,1)\n ld b,B\n", "3E 04 06 01"},
    {"EmptyArgument", "#define F(A,B) A+B\n ld a,F(,2)\n", "3E 02"},
    {"NoArguments", "#define F(A) 5\n#define A 1\n ld a,F()\n ld b,F\n ld a,A\n",
     "3E 05 06 05 3E 01"},
    {"DefineWithoutParametersIgnoresArguments", "#define G 9\n#define A 1\n .db G(4),A\n",
     "09 01"},
    {"BindingReplacesTheParameterByItsOldText",
     "#define F(A) A*2\n#define A 3\n ld a,F(A+1)\n", "3E 08"},
    {"TwoStatementDefineAsAStatement", "#define TWO ld a,1 \\ ld b,2\n TWO\n", "3E 01 06 02"},
    {"DefcontAddsAStatement", "#define TWO ld a,1\n#defcont \\ ld b,2\n TWO\n", "3E 01 06 02"},
    {"TwoStatementCall", "#define PUT(v) ld a,v \\ ld b,v+1\n PUT(7)\n", "3E 07 06 08"},
    {"CallInTheFirstColumn", "#define PUT(v) ld a,v\nPUT(7)\nPUT(7)\n", "3E 07 3E 07"},
    {"ParenthesisKeepsTheInnerComma", "#define F(A,B) .db B\n F((1,2),3)\n", "03"},
    // the term splitter puts back only one of the two opening parentheses
    {"ParenthesisInAnExpressionCall", "#define F(A,B) A*10+B\n .db F((1,2),3)\n", "0C"},
    {"RecordedMacroInAnExpression",
     "#macro M\n#define Y 7\nY+1\n#endmacro\n ld a,M\n ld b,Y\n", "3E 08 06 07"},
    {"RecordedMacroCalledWithArguments",
     "#macro PAIR(p,q)\n ld a,p\n ld b,q\n#endmacro\n PAIR(1,2)\n", "3E 01 06 02"},
    {"OnlyPreprocessorLinesGiveZero",
     "#macro P\n#define Q 3\n#endmacro\n ld a,P+1\n ld b,Q\n", "3E 01 06 03"},
    {"DefinesWithoutContentsAreEmpty",
     "#define E\n#define F(a)a\n ld a,E+2\n ld b,KOVRA+3\n ld a,F(1)+4\n F(1)\n KOVRA(1)\n E\n",
     "3E 02 06 03 3E 04"},
    {"LaterLinesOfAnExpressionBodyAreNotRead", "#define V 5 \\ 6\n ld a,V\n", "3E 05"},
};

TEST(MacroRun, Expansions)
{
    for (const auto &c : expansion_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result run;
        EXPECT_EQ(assemble_small(dir, c.source, "", &run), hex_bytes(c.bytes));
        // No row may print anything, even those with missing, empty or surplus arguments.
        EXPECT_EQ(run.console, two_pass_console("", ""));
        EXPECT_EQ(run.status, 0);
    }
}

TEST(MacroRun, ParenthesisedArgumentKeptWhole)
{
    temp_dir dir;
    run_result run;
    // The comma inside the inner parentheses does not split the argument. A is still bound after
    // the call, so .show prints it with its parentheses, once in each pass.
    EXPECT_EQ(assemble_small(dir, "#define F(A) nop\n F((1,2))\n .show A\n", "", &run),
              hex_bytes("00"));
    EXPECT_EQ(run.console, two_pass_console("A = (1,2)\n", "A = (1,2)\n"));
}

TEST(MacroRun, MissingArgumentWithoutOldDefine)
{
    temp_dir dir;
    run_result run;
    // B is neither a define nor a label here. Pass 1 stays silent and pass 2 reports the error;
    // the failed expression still fills its one byte, with FF.
    EXPECT_EQ(assemble_small(dir, "#define F(A,B) A-B\n .db F(5)\n", "", &run), hex_bytes("FF"));
    EXPECT_EQ(run.console, two_pass_console("", "prog.asm line 2: Label error in A-B\n"));
    EXPECT_EQ(run.status, 1);
}

TEST(MacroRun, LongArgumentsAndParameters)
{
    // A 300-character parameter and a 1000-character string must come through uncut: the call
    // emits all 1000 bytes, and the 01 follows directly.
    std::string param(300, 'p'), text(1000, 'x');
    temp_dir dir;
    run_result run;
    std::string bytes = assemble_small(
        dir, "#define S(" + param + ") .db " + param + "\n S(\"" + text + "\")\n .db 1\n", "",
        &run);
    EXPECT_EQ(bytes, text + "\x01");
    EXPECT_EQ(run.status, 0);
}

// A define that leads back to itself, directly or through another, is reported in pass 2 only and
// under the name used on the .db line, even when the loop runs through Y.
static const struct {
    const char *source, *message;
} unending_cases[] = {
    {"#define X X+1\n .db X+0\n .db 5\n", "prog.asm line 2: Macro error in X\n"},
    {"#define X Y\n#define Y X\n .db X+0\n .db 5\n", "prog.asm line 3: Macro error in X\n"},
    // each level uses a name twice: cut short at the first limit, not 2^depth expansions
    {"#define X X+X\n .db X+0\n .db 5\n", "prog.asm line 2: Macro error in X\n"},
    {"#define X Y*Y\n#define Y X-X\n .db X+0\n .db 5\n", "prog.asm line 3: Macro error in X\n"},
};

TEST(MacroRun, UnendingExpansionInAnExpression)
{
    for (const auto &c : unending_cases) {
        SCOPED_TRACE(c.source);
        temp_dir dir;
        run_result run;
        std::string bytes = assemble_small(dir, c.source, "", &run);
        // The size is asserted because bytes[1] is read next. The first byte, from the failed
        // expression, is left unchecked; the 5 shows that the next line was assembled.
        ASSERT_EQ(bytes.size(), 2u);
        EXPECT_EQ(bytes[1], 5);
        EXPECT_EQ(run.console, two_pass_console("", c.message));
        EXPECT_EQ(run.status, 1);
    }
}

static const struct {
    const char *source, *message;
} unending_statements[] = {
    {"#define M(a) M(a)\n M(1)\n ld a,1\n", "prog.asm line 2: Macro M nested too deeply.\n"},
    {"#define M(a) M(a) \\ M(a)\n M(1)\n ld a,1\n",
     "prog.asm line 2: Macro M nested too deeply.\n"},
    {"#define M(a) N(a) \\ N(a)\n#define N(a) M(a) \\ M(a)\n M(1)\n ld a,1\n",
     "prog.asm line 3: Macro M nested too deeply.\n"},
    // defines without parentheses, used as statements, expand through the input stack alone
    {"#define M M\n M\n ld a,1\n",
     "prog.asm line 2: Expansion nested more than 100 levels deep.\n"},
    {"#define M M \\ M\n M\n ld a,1\n",
     "prog.asm line 2: Expansion nested more than 100 levels deep.\n"},
    {"#macro M\n M\n M\n#endmacro\n M\n ld a,1\n",
     "prog.asm line 5: Expansion nested more than 100 levels deep.\n"},
    {"#define M N \\ N\n#define N M \\ M\nlabel M\n ld a,1\n",
     "prog.asm line 3: Expansion nested more than 100 levels deep.\n"},
};

TEST(MacroRun, UnendingExpansionInAStatement)
{
    for (const auto &c : unending_statements) {
        SCOPED_TRACE(c.source);
        temp_dir dir;
        run_result run;
        // Nothing of the abandoned expansion may reach the binary, only the ld a,1 after it.
        EXPECT_EQ(assemble_small(dir, c.source, "", &run), hex_bytes("3E 01"));
        EXPECT_EQ(run.console, two_pass_console(c.message, c.message));
        EXPECT_EQ(run.status, 1);
    }
}

TEST(MacroRun, UnendingExpansionThatDoublesADefine)
{
    temp_dir dir;
    run_result run;
    // Each level defines X as two copies of its old text joined by a plus sign, so its length runs
    // 3, 7, 15 and so on, 2n+1 each time.
    std::string source = "#macro M\n#define X X+X\n M()\n#endmacro\n M()\n .db 1\n";
    EXPECT_EQ(assemble_small(dir, source, "", &run), hex_bytes("01"));
    // X reaches 2^16 - 1 characters at the 15th level; the copies of X that each level makes are
    // paid out of the line's budget, which six more levels (two copies each) use up
    std::string messages;
    // Six equal messages, for k from 15 to 20; k only counts and does not appear in the text.
    for (int k = 15; k < 21; k++)
        messages += "prog.asm line 5: Define X would grow by more than 65536 characters.\n";
    // Using up the budget ends the expansion for good, so this message comes last and only once in
    // each pass.
    messages += "prog.asm line 5: Expansion of this line exceeds 1048576 characters.\n";
    EXPECT_EQ(run.console, two_pass_console(messages, messages));
    EXPECT_EQ(run.status, 1);
}

// The file data.bin holds 10 20 30, so offsets 0 to 2 are valid; 3 and -1 give FF without a
// message. An offset label defined further down is unknown in pass 1, which says nothing, and is
// resolved in pass 2. A missing file is reported in both passes and gives FF.
static const struct {
    const char *name, *source, *bytes, *pass1, *pass2;
} getc_cases[] = {
    {"WithAnOffset", " .db GETC(\"data.bin\",2)\n", "30", "", ""},
    {"WithoutAnOffset", " .db GETC(\"data.bin\")\n", "10", "", ""},
    {"OffsetAnExpression", " .db getc( \"data.bin\" , 1+1-1 )\n", "20", "", ""},
    {"PastTheEnd", " .db GETC(\"data.bin\",3), GETC(\"data.bin\",-1)\n", "FF FF", "", ""},
    {"InAnInstruction", " ld a,GETC(\"data.bin\",1)\n", "3E 20", "", ""},
    {"NameKeepsItsCase", " .db GETC(\"Mixed.Bin\",0)\n", "77", "", ""},
    {"UnquotedNameKeepsItsCase", " .db getc(Mixed.Bin,0)\n ld a,GETC( Mixed.Bin )\n",
     "77 3E 77", "", ""},
    {"NameFromADefine", "#define FILE \"data.bin\"\n .db GETC(file,2), GETC(FILE,1)\n", "30 20",
     "", ""},
    {"QuotedNameFromADefineKeepsItsBlanks", "#define FILE \"my data.bin\"\n .db GETC(FILE,1)\n",
     "32", "", ""},
    {"OffsetLabelFurtherDown", " .db GETC(\"data.bin\",LATER)\nLATER = 1\n", "20", "", ""},
    {"MissingFile", " .db GETC(\"nothere.bin\",0)\n .db 7\n", "FF 07",
     "prog.asm line 1: Failed to open file nothere.bin for GETC\n",
     "prog.asm line 1: Failed to open file nothere.bin for GETC\n"},
    {"PendingErrorInPassTwo", " .db GETC(\"data.bin\",NOWHERE)\n", "FF", "",
     "prog.asm line 1: Label error in NOWHERE\n"
     "prog.asm line 1: Failed to open file data.bin for GETC\n"},
};

TEST(MacroRun, Getc)
{
    for (const auto &c : getc_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        // All three files are there for every row, so only a name that matches none of them, such
        // as nothere.bin, is really missing. Mixed.Bin holds "w", which is 77, and the second byte
        // of "my data.bin" is "2", which is 32.
        dir.write("data.bin", hex_bytes("10 20 30"));
        dir.write("Mixed.Bin", "w");
        dir.write("my data.bin", "12");
        run_result run;
        EXPECT_EQ(assemble_small(dir, c.source, "", &run), hex_bytes(c.bytes));
        EXPECT_EQ(run.console, two_pass_console(c.pass1, c.pass2));
        // A run with an expected message in either pass must end with status 1; a row without
        // messages uses empty strings, not null, since the first character is read here.
        EXPECT_EQ(run.status, *c.pass1 || *c.pass2 ? 1 : 0);
    }
}

TEST(MacroRun, GetcCutsTheQuoteOfItsDefine)
{
    temp_dir dir;
    dir.write("data.bin", hex_bytes("10 20 30"));
    run_result run;
    // GETC changes the define it takes the name from: .show afterwards prints FILE without its
    // closing quote, in both passes. The shortened define still works as a name, as the
    // NameFromADefine row shows by using it twice on one line.
    std::string source = "#define FILE \"data.bin\"\n .db GETC(FILE,1)\n .show FILE\n";
    EXPECT_EQ(assemble_small(dir, source, "", &run), hex_bytes("20"));
    EXPECT_EQ(run.console, two_pass_console("FILE = \"data.bin\n", "FILE = \"data.bin\n"));
}
