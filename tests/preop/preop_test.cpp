/*
 * Feeds single '#' lines to the preprocessor's handler and checks what they leave behind in the
 * define table, the error count and the waiting input. All of that lives in globals shared by the
 * tests, so a case is meaningful only after a reset. For #macro, which reads on past its own line,
 * the body is first queued with line_expansion, and a later get_line shows where reading stopped.
 * Most rules are rows of a table that one test body runs in turn.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// Hands one '#' line over as the statement assembler does: the first word, then the text from
// its first non-blank character.
static void run_preop(const char *line)
{
    // The parsing functions take writable char pointers, so they get a copy and not the literal.
    // rest points into text, which therefore has to live until handle_preop returns.
    std::string text = line, word;
    char *rest = get_word(text.data(), word);
    handle_preop(word.data(), next_char(rest));
}

struct PreopTest : ::testing::Test {
    void SetUp() override
    {
        reset_state();
        reset_defines();
    }
    void TearDown() override { reset_state(); }
    // The pointer goes straight into define_array, so look an entry up again after any line that
    // may add, remove or move defines.
    static const define_entry *find(const char *name)
    {
        std::string copy = name;
        int position = search_defines(copy.data());
        return position < 0 ? nullptr : &define_array[position];
    }
};

// Letters outside quotes become upper case in the contents, while parameters keep their case and
// blanks. Missing or all-blank contents are stored as one blank. Parentheses nest in the parameter
// list, so F((a),b) ends at the second ')' and gives "(a),b".
static const struct {
    const char *line, *name, *params, *contents;
} define_cases[] = {
    {"#define X 5", "X", "", "5"},
    {"#define  X   5", "X", "", "  5"},   // only the blank that ends the name is dropped
    {"#define X\t5", "X", "", "5"},
    {"#define X", "X", "", " "},
    {"#define X  \t ", "X", "", " "},
    {"#Define x 'a'b", "X", "", "'a'B"},
    {"#define F(a,b) a+b", "F", "a,b", "A+B"},
    {"#define F (a,b) a+b", "F", "", "(A,B) A+B"},   // a blank first: no parameter list
    {"#define F(a)a+1", "F", "a", "+1"},             // the character after ')' is dropped
    {"#define F( a , B )  x", "F", " a , B ", " X"},
    {"#define F((a),b) x", "F", "(a),b", "X"},
    {"#define F(a)", "F", "a", " "},
    {"#define F(a)   ", "F", "a", " "},
    {"#define X 1 ; kept \\ ld a,2", "X", "", "1 ; KEPT \\ LD A,2"},
};

TEST_F(PreopTest, DefineContentsRules)
{
    for (const auto &c : define_cases) {
        SCOPED_TRACE(c.line);
        // The framework runs SetUp once per test, not per row; without this call the defines and
        // errors of earlier rows would still count.
        SetUp();
        run_preop(c.line);
        const define_entry *entry = find(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->params, c.params);
        EXPECT_EQ(entry->contents, c.contents);
        EXPECT_EQ(last_define, c.name);
        EXPECT_EQ(total_errors, 0);
    }
}

TEST_F(PreopTest, DefineWithoutNameDefinesNothing)
{
    for (const char *line : {"#define", "#define   ", "#macro", "#define (a) 1"}) {
        SCOPED_TRACE(line);
        SetUp();
        run_preop(line);
        // The reset leaves one define, KOVRA, so a total of 1 means that nothing was added.
        EXPECT_EQ(total_defines, 1);
        EXPECT_EQ(total_errors, 1);
        EXPECT_EQ(last_define, "");
    }
}

// Rows with fewer than four lines leave null pointers at the end. After A, B and the removal of B,
// #defcont changes nothing: it neither falls back to A, which stays "1", nor brings B back, and it
// reports no error.
static const struct {
    const char *lines[4];
    const char *name, *contents;   // contents "(none)": the define is gone
} defcont_cases[] = {
    {{"#define X 5", "#defcont +1"}, "X", "5+1"},
    {{"#define X 5", "#DefCont \\ ld b,2"}, "X", "5\\ ld b,2"},   // appended as written
    {{"#define X 5", "#defcont"}, "X", "5"},
    {{"#define X", "#defcont 7"}, "X", " 7"},
    {{"#defcont 1"}, "KOVRA", ""},                                // no #define yet
    {{"#define A 1", "#define B 2", "#undefine B", "#defcont +1"}, "A", "1"},
    {{"#define A 1", "#define B 2", "#undefine B", "#defcont +1"}, "B", "(none)"},
    {{"#define X 5", "#define A 1", "#define X 6", "#defcont +1"}, "X", "6+1"},
    {{"#define X 5", "#define A 1", "#define X 6", "#defcont +1"}, "A", "1"},
};

TEST_F(PreopTest, DefcontExtendsTheLatestDefineByName)
{
    for (const auto &c : defcont_cases) {
        SCOPED_TRACE(c.lines[0]);
        SCOPED_TRACE(c.name);
        SetUp();
        for (const char *line : c.lines)
            if (line)
                run_preop(line);
        const define_entry *entry = find(c.name);
        EXPECT_EQ(entry ? entry->contents : "(none)", c.contents);
        EXPECT_EQ(total_errors, 0);
    }
}

// A, B and C come before X in name order, so a position remembered from the #define would now name
// another entry. Inserting them directly also must not make them the target of #defcont.
TEST_F(PreopTest, DefcontFollowsItsDefineWhenOthersMoveIt)
{
    run_preop("#define X 5");
    for (const char *name : {"A", "B", "C"}) {
        std::string copy = name, contents = "1";
        insert_define(copy.data(), contents.data());   // as macro arguments are bound
    }
    run_preop("#defcont +1");
    EXPECT_EQ(find("X")->contents, "5+1");
    EXPECT_EQ(find("A")->contents, "1");
}

TEST_F(PreopTest, UndefineRemovesOnce)
{
    run_preop("#define X 1");
    run_preop("#define Y 2");
    run_preop("#undefine  x ");
    EXPECT_EQ(find("X"), nullptr);
    EXPECT_NE(find("Y"), nullptr);
    // KOVRA, X and Y made three; removing X leaves two, and the failed removals below keep it
    // there while the error count climbs.
    EXPECT_EQ(total_defines, 2);
    EXPECT_EQ(total_errors, 0);
    run_preop("#undefine X");
    EXPECT_EQ(total_errors, 1);
    run_preop("#undefine");
    EXPECT_EQ(total_errors, 2);
    EXPECT_EQ(total_defines, 2);
}

TEST_F(PreopTest, UnknownCommandOnlyInPassOne)
{
    for (const char *line : {"#foo", "# define X 1", "#defines X 1", "#endmacrox"}) {
        SCOPED_TRACE(line);
        SetUp();
        run_preop(line);
        EXPECT_EQ(total_errors, 1);
        // The same line in the second pass adds no error, so a bad command is reported once per
        // run. The next row relies on SetUp to bring pass one back.
        pass_one = 0;
        run_preop(line);
        EXPECT_EQ(total_errors, 1);
        EXPECT_EQ(total_defines, 1);
    }
}

TEST_F(PreopTest, EndCommandsAloneDoNothing)
{
    line_expansion("AFTER", 1);
    for (const char *line : {"#endmacro", "#ENDIF x", "#endcomment"})
        run_preop(line);
    EXPECT_EQ(total_errors, 0);
    std::string next;
    // The queued line is still the next one, so a stray end command consumes no input.
    ASSERT_EQ(get_line(current_file, next), 1);
    EXPECT_EQ(next, "AFTER");
}

static const struct {
    const char *macro_line, *body, *name, *params, *contents, *next;
} macro_cases[] = {
    {"#macro M", " ld a,1 ; load\n  \t\n ld b,2\n#endmacro\nAFTER", "M", "", "  ld a,1 \\ ld b,2\\",
     "AFTER"},
    {"#MACRO M", " ld a,1 \\ ld b,2\n#EndMacro ; done\nAFTER", "M", "", "  ld a,1 \\ ld b,2\\",
     "AFTER"},
    {"#macro M(x,y)", " .db x,y\n#endmacro\nAFTER", "M", "x,y", "  .db x,y\\", "AFTER"},
    {"#macro M", "#endmacro\nAFTER", "M", "", " ", "AFTER"},
    {"#macro M", "#macro N\n nop\n#endmacro\n ld a,1\n#endmacro\nAFTER", "M", "",
     " #macro N\\ nop\\", " ld a,1"},                          // the first #endmacro ends it
    {"#macro M", "#define Y 7\nY+1\n#endmacro\nAFTER", "M", "", " #define Y 7\\Y+1\\", "AFTER"},
    {"#macro M", " ld a,1\n ld b,2", "M", "", "  ld a,1\\ ld b,2\\", "(end)"},
};

TEST_F(PreopTest, MacroRecordsItsBody)
{
    for (const auto &c : macro_cases) {
        SCOPED_TRACE(c.body);
        SetUp();
        line_expansion(c.body, 1);
        run_preop(c.macro_line);
        const define_entry *entry = find(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->params, c.params);
        EXPECT_EQ(entry->contents, c.contents);
        std::string next;
        // get_line fills next before the choice is made; "(end)" stands for input that is used up.
        EXPECT_EQ(get_line(current_file, next) ? next : "(end)", c.next);
        EXPECT_EQ(total_errors, 0);
    }
}

TEST_F(PreopTest, MacroMetAgainRecordsAfresh)
{
    for (int i = 0; i < 2; i++) {
        line_expansion(" nop\n#endmacro", 1);
        run_preop("#macro M");
        line_expansion(nullptr, 0);
    }
    EXPECT_EQ(find("M")->contents, "  nop\\");
}

// The body is read up to #endmacro even though there is no name to store it under; otherwise its
// lines would go on as ordinary source.
TEST_F(PreopTest, MacroWithoutNameSkipsItsBody)
{
    line_expansion(" ld a,1\n#endmacro\nAFTER", 1);
    run_preop("#macro");
    EXPECT_EQ(total_defines, 1);
    EXPECT_EQ(total_errors, 1);
    std::string next;
    ASSERT_EQ(get_line(current_file, next), 1);
    EXPECT_EQ(next, "AFTER");
}

TEST_F(PreopTest, LongNamesParametersAndBodies)
{
    std::string name(300, 'N'), param(400, 'p'), body_line = " .db " + std::string(2000, '1');
    run_preop(("#define " + name + "(" + param + ") " + std::string(1000, 'x')).c_str());
    const define_entry *entry = find(name.c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->params, param);
    EXPECT_EQ(entry->contents, std::string(1000, 'X'));
    line_expansion((body_line + "\n#endmacro").c_str(), 1);
    run_preop(("#macro " + name).c_str());
    // The macro replaces the contents of the define with the same name. The 2005-character line
    // gains the leading blank and the closing backslash, 2007 in all, with nothing cut off.
    EXPECT_EQ(find(name.c_str())->contents, " " + body_line + "\\");
}
