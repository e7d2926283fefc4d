/*
 * Checks parse_string, the expression evaluator, largely through two tables of text, value and
 * queued error run by expect_evaluation. A failure shows as an entry in parse_errors, counted by
 * current_parse_error, while the value is -1 or, at the fold limit, what was computed so far.
 * Entries stay until flush_parse_errors, so tests flush between expressions and the fixture resets
 * the state before each test. The rest covers the limits on values, term length and nesting, and
 * one full assembly of macro calls inside expressions.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

struct ParseString : ::testing::Test {
    void SetUp() override { reset_state(); }
};

std::string repeat(const std::string &piece, int count)
{
    std::string text;
    for (int k = 0; k < count; k++)
        text += piece;
    return text;
}

// count ones joined by '+'
std::string ones(int count)
{
    // Three gives 1+1+1, so the sum equals count and shows how far a fold got.
    return "1" + repeat("+1", count - 1);
}

}  // namespace

// error is the queued message's class name, "" when nothing is queued
static const struct { const char *text; int32_t value; const char *error; } expr_cases[] = {
    {"1+2*3", 9, ""},           // strictly left to right
    {"1+(2*3)", 7, ""},
    {"(1+2)*(3+4)", 21, ""},
    {"2*(3+4)+1", 15, ""},
    {"10-2-3", 5, ""},
    {"2*((1+2)*(3-1))", 12, ""},
    {"((((7))))", 7, ""},
    {"(1+2", 3, ""},            // an open parenthesis at the end is no error
    {" 1 2 + 3 ", 15, ""},      // blanks inside a term vanish
    {"1<<4", 16, ""},
    {"1<4", 16, ""},
    {"256>>4", 16, ""},
    {"-256>4", -16, ""},        // arithmetic shift
    {"<5", 5, ""},
    {"1<33", 2, ""},            // only five bits of the count
    {"1<-1", INT32_MIN, ""},
    {"$40000000<2", 0, ""},
    {"7%3", 1, ""},             // remainder
    {"%101", 5, ""},            // binary
    {"5+%11", 8, ""},
    {"-7/2", -3, ""},
    {"-7%2", -1, ""},
    {"7%-2", 1, ""},
    {"%1010", 10, ""},
    {"$7FFFFFFF+1", INT32_MIN, ""},
    {"$10000*$10000", 0, ""},
    {"0-$80000000", INT32_MIN, ""},
    {"--5", 5, ""},
    {"- 5", -5, ""},
    {"+5", 5, ""},
    {"-(1+2)*3", -9, ""},
    {"5--3", 8, ""},
    {"5-(2)", 3, ""},
    {"-(-(3)+0)", 3, ""},
    {"2*(-(1)+3)", 4, ""},
    {"-(1)", -1, ""},
    {"- ( 1 + 2 ) * 3", -9, ""},   // the group is copied with its blanks
    {"-(1)<<2", -4, ""},
    {"1 + + 2", 3, ""},         // a unary plus after a blank
    {"(5) ", 5, ""},            // a blank after a closed group is passed over
    {"' '", 32, ""},
    {"''", 32, ""},
    {"''+'a'", 129, ""},
    {"'+'", 43, ""},            // operator and parenthesis constants are one term
    {"'-'", 45, ""},
    {"'*'", 42, ""},
    {"'<'", 60, ""},
    {"'('", 40, ""},
    {"')'", 41, ""},
    {"'+'+1", 44, ""},
    {"-'+'", -43, ""},
    {"2*('-'+1)", 92, ""},
    {"-(')')", -41, ""},
    {"'\\('", 40, ""},
    {"\"+\"", 43, ""},
    {"", 0, ""},
    {"5+", -1, "Operator"},
    {"5-", -1, "Operator"},
    {"-", -1, "Operator"},
    {"~", -1, "Operator"},
    {"1+~", -1, "Operator"},
    {"   ", -1, "Operator"},
    {"*5", -1, "Operator"},
    {"1+/2", -1, "Operator"},
    {"5/0", -1, "Operator"},
    {"5%0", -1, "Operator"},
    {"$80000000/-1", -1, "Operator"},
    {"$80000000%-1", 0, ""},
    {"1+2)", -1, "Parenthesis"},
    {"(5)x", -1, "Parenthesis"},
    {"F(1", -1, "Parenthesis"},
    {"-(2) 3", -1, "Term"},     // a negated group is followed by an operator or the end
    {"(-(2))", -1, "Term"},
};

// -1 is also a proper result, as for -7%2, so the error column is what tells the two apart.
// Arithmetic wraps in 32 bits, and a shift uses the count's low five bits: 33 shifts by 1, and -1
// by 31, which turns 1 into INT32_MIN.
TEST_F(ParseString, EvaluatesTable)
{
    for (const auto &c : expr_cases)
        expect_evaluation(c.text, c.value, c.error);
}

TEST_F(ParseString, OperatorWhereTermStartsIsPrinted)
{
    testing::internal::CaptureStdout();
    parse_string("*5");
    // A pending error makes a negated group give up, so the first one is flushed before "-(1)+*5";
    // the count at the end then covers the second expression alone.
    flush_parse_errors();
    parse_string("-(1)+*5");   // printed from the operator after the negated group
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Oh no operator error! *5\nOh no operator error! +*5\n");
    EXPECT_EQ(current_parse_error, 1);
}

TEST_F(ParseString, FoldsFifteenValues)
{
    EXPECT_EQ(parse_string(ones(15).c_str()), 15);
    EXPECT_EQ(current_parse_error, 0);
}

TEST_F(ParseString, SixteenValuesStopTheFold)
{
    // The sixteenth value is still added before the fold stops, so the sum is right although an
    // error is queued.
    EXPECT_EQ(parse_string(ones(16).c_str()), 16);
    ASSERT_EQ(current_parse_error, 1);
    EXPECT_EQ(parse_errors[0].message, "Term error in %s");
    EXPECT_EQ(parse_errors[0].text, "parsed string");
    flush_parse_errors();
    EXPECT_EQ(parse_string(ones(20).c_str()), 16);
    EXPECT_EQ(current_parse_error, 1);
    flush_parse_errors();
    EXPECT_EQ(parse_string("1+2"), 3);   // the next expression starts afresh
    EXPECT_EQ(current_parse_error, 0);
}

TEST_F(ParseString, FoldLimitQueuedForEachActiveLevel)
{
    // The inner fifteen would pass alone; the open outer level's 1 makes sixteen, and both levels
    // then queue the error. The value is 1 + 15.
    std::string text = "1+(" + ones(15) + ")";
    EXPECT_EQ(parse_string(text.c_str()), 16);
    EXPECT_EQ(current_parse_error, 2);
    flush_parse_errors();
    EXPECT_EQ(parse_string("2*(3+4)"), 14);
}

TEST_F(ParseString, TermListHoldsThirtyValues)
{
    // Thirty terms still fit the list, so only the fold complains. With thirty-one the value is -1
    // and the message carries the whole text in place of "parsed string".
    EXPECT_EQ(parse_string(ones(30).c_str()), 16);
    ASSERT_EQ(current_parse_error, 1);
    EXPECT_EQ(parse_errors[0].text, "parsed string");
    flush_parse_errors();
    std::string text = ones(31);
    EXPECT_EQ(parse_string(text.c_str()), -1);
    ASSERT_EQ(current_parse_error, 1);
    EXPECT_EQ(parse_errors[0].message, "Term error in %s");
    EXPECT_EQ(parse_errors[0].text, text);
}

TEST_F(ParseString, LongTermIsTermError)
{
    std::string longest(MAX_NAME_LENGTH, 'L');
    insert_label(longest.c_str(), 7);
    EXPECT_EQ(parse_string(longest.c_str()), 7);
    // The signs do not count towards the length.
    EXPECT_EQ(parse_string(("--" + longest).c_str()), 7);
    std::string too_long = "--" + longest + "L";
    EXPECT_EQ(parse_string(too_long.c_str()), -1);
    ASSERT_EQ(current_parse_error, 1);
    EXPECT_EQ(parse_errors[0].message, "Term error in %s");
    flush_parse_errors();
    std::string call = "F(" + std::string(200, '1') + ")";
    EXPECT_EQ(parse_string(call.c_str()), -1);
    EXPECT_EQ(current_parse_error, 1);
}

TEST_F(ParseString, DeepNegatedGroupsAreRefused)
{
    std::string text = repeat("-(", 100000) + "1" + repeat(")", 100000);
    EXPECT_EQ(parse_string(text.c_str()), -1);
    EXPECT_EQ(current_parse_error, 1);
    flush_parse_errors();
    std::string deep = "1";
    // Twenty negations cancel out, giving 1 again. The +0 puts an operator behind each closed
    // group, since one followed directly by a parenthesis is a Term error, as "(-(2))" in the
    // table.
    for (int k = 0; k < 20; k++)
        deep = "-(" + deep + ")+0";
    EXPECT_EQ(parse_string(deep.c_str()), 1);
    EXPECT_EQ(current_parse_error, 0);
}

TEST_F(ParseString, NegatedGroupStopsOnPendingErrors)
{
    handle_parse_ec(PE_LABEL, "EARLIER");
    EXPECT_EQ(parse_string("-(1)+2"), -1);
    EXPECT_EQ(current_parse_error, 1);   // nothing more is queued
}

TEST_F(ParseString, EndlessNestingThroughDefinesIsRefused)
{
    reset_defines();
    char name[] = "X";
    // X occurs in its own contents, so each expansion opens four more groups and the nesting never
    // ends by itself.
    char contents[] = "-(-(-(-(X)+0)+0)+0)+0";
    insert_define(name, contents);
    EXPECT_EQ(parse_string("X"), -1);
    ASSERT_EQ(current_parse_error, 1);
    EXPECT_EQ(parse_errors[0].message, "Parenthesis error in %s");
    EXPECT_EQ(expansion_buf, nullptr);
    flush_parse_errors();
    EXPECT_EQ(parse_string("1+1"), 2);
}

TEST(ParseStringRun, ArgumentListsAreCopiedWhole)
{
    temp_dir dir;
    run_result run;
    std::string image = assemble_source(dir,
                                        "#define TWICE(A) A*2\n"
                                        "#define LESS(A,B) A-B\n"
                                        " .db TWICE((3)), TWICE( 1+2 ), LESS(5,(2))\n"
                                        " .db TWICE(')'), 1+TWICE(2)*3, -TWICE(TWICE(1))\n",
                                        "", &run);
    EXPECT_EQ(run.status, 0) << run.console;
    // A call inside an expression enters as its value: 1+TWICE(2)*3 is (1+4)*3 = 15, $0F, where
    // pasting the text would give 18. Arguments are pasted as text, so TWICE( 1+2 ) is 1+2*2 = 6
    // from left to right, and TWICE(')') is 41*2 = $52.
    EXPECT_EQ(image, hex_bytes("06 06 03 52 0F FC"));
}

// Expressions at one depth throughout, with and without one pair of parentheses around them,
// against their neighbours that only the splitter takes.
static const struct { const char *text; int32_t value; const char *error; } flat_cases[] = {
    {"(1+2)", 3, ""},
    {"(-5)", -5, ""},
    {"(+5)", 5, ""},
    {"+5", 5, ""},
    {"-40", -40, ""},
    {"-5*2", -10, ""},
    {"%101+1", 6, ""},
    {">5+<3", 8, ""},
    {"1+~2", -2, ""},
    {"(5))", -1, "Parenthesis"},
    {"(5", 5, ""},
    {"5)", -1, "Parenthesis"},
    {"()", -1, "Operator"},
    {"1+(2)", 3, ""},
    {"5/0+X", -1, "Label"},      // a term's error comes before the fold's
    {"X+5/0", -1, "Label"},
    {"5/0+1", -1, "Operator"},
    {"1+'a'", 98, ""},
    {"1 +2", 3, ""},
    {"++", -1, "Label"},          // a reusable reference, none recorded
    {"1+++", -1, "Label"},
};

// The rows also fix which error wins: the unknown X is reported ahead of the division by zero,
// whichever side it stands on, and only without it does 5/0 give the Operator error.
TEST_F(ParseString, FlatExpressionsAgreeWithTheSplitter)
{
    for (const auto &c : flat_cases)
        expect_evaluation(c.text, c.value, c.error);
}
