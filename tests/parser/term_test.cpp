#include "assembler.h"
#include "support.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

struct ParseTerm : ::testing::Test {
    void SetUp() override { reset_state(); }
};

}  // namespace

// Numbers, character constants and names, each a whole expression; error is the queued message's
// class name, "" when nothing is queued.
static const struct { const char *text; int32_t value; const char *error; } term_cases[] = {
    {"$1F", 31, ""},
    {"1Fh", 31, ""},
    {"01fh", 31, ""},
    {"$FFFFFFFF", -1, ""},
    {"1010b", 10, ""},
    {"12", 12, ""},
    {"4294967297", 1, ""},      // decimal wraps
    {"-0FFh", -255, ""},
    {"~0", -1, ""},
    {"~~5", 5, ""},
    {"$", 0, ""},               // the program counter, 0 at the start
    {"'A'", 65, ""},
    {"'a'", 97, ""},
    {"'\\n'", 10, ""},
    {"'\\N'", 10, ""},
    {"'\\r'", 13, ""},
    {"'\\T'", 9, ""},
    {"'\\0'", 0, ""},
    {"'\\\\'", 92, ""},
    {"'\\''", 39, ""},
    {"'\\\"'", 34, ""},
    {"'\\q'", 'q', ""},         // any other escaped character is itself
    {"'\xE9'", -23, ""},        // signed 8 bits
    {"\"A\"", 65, ""},
    {"\"AB\"", 65, ""},
    {"'A", -1, "Character"},
    {"'", -1, "Character"},
    {"FFh", -1, "Label"},       // a name: no digit first
    {"UNKNOWN+1", -1, "Label"},
    {"_LOOP", -1, "Label"},
    {"~FFh", -1, "Label"},      // the code of the rest is the code of the term
    {"-'", -1, "Character"},
};

TEST_F(ParseTerm, ConvertsTermTable)
{
    for (const auto &c : term_cases)
        expect_evaluation(c.text, c.value, c.error);
}

// Every notation of a number, and terms whose characters do not all belong to their notation.
static const struct { const char *text; int32_t value; const char *error; } number_cases[] = {
    {"0x1F", 31, ""},
    {"0X1f", 31, ""},
    {"0X10", 16, ""},
    {"0xffffffff", -1, ""},
    {"0x1B", 27, ""},           // the 0x prefix comes before a B suffix
    {"12", 12, ""},
    {"007", 7, ""},
    {"1Fh", 31, ""},
    {"0FFh", 255, ""},
    {"0H", 0, ""},
    {"101b", 5, ""},
    {"0B", 0, ""},
    {"10D", 10, ""},            // a D suffix is decimal
    {"6d", 6, ""},
    {"0D", 0, ""},
    {"1DH", 29, ""},            // hex forms keep their D
    {"06DH", 109, ""},
    {"0x6D", 109, ""},
    {"$6D", 109, ""},
    {"11B", 3, ""},             // and binary its B
    {"$1F", 31, ""},
    {"$a", 10, ""},
    {"%101", 5, ""},
    {"-0x10", -16, ""},
    {"~$1", -2, ""},
    {"1 2", 12, ""},            // blanks inside a term vanish before it is read
    {"12a", -1, "Term"},
    {"1O", -1, "Term"},         // a letter O
    {"1.5", -1, "Term"},
    {"12b", -1, "Term"},        // 2 is no binary digit
    {"1AD", -1, "Term"},        // A is no decimal digit
    {"D", -1, "Label"},
    {"1DD", -1, "Term"},
    {"0FGh", -1, "Term"},
    {"1Fhh", -1, "Term"},
    {"0x", -1, "Term"},
    {"0x1G", -1, "Term"},
    {"0x1Fh", -1, "Term"},
    {"$1G", -1, "Term"},
    {"$$", -1, "Term"},
    {"%102", -1, "Term"},
    {"%", -1, "Term"},          // a binary number without digits
    {"5+%", -1, "Term"},
    {"-12a", -1, "Term"},
    {"3+12a*2", -1, "Term"},
};

TEST_F(ParseTerm, NumbersInEveryNotation)
{
    for (const auto &c : number_cases)
        expect_evaluation(c.text, c.value, c.error);
}

TEST_F(ParseTerm, ProgramCounterAndLabels)
{
    program_counter = 0x1234;
    insert_label("COUNT", 5);
    EXPECT_EQ(parse_string("$"), 0x1234);
    EXPECT_EQ(parse_string("$+2"), 0x1236);
    EXPECT_EQ(parse_string("COUNT*2"), 10);
    EXPECT_EQ(parse_string("-COUNT"), -5);
    EXPECT_EQ(parse_string("CO UNT"), 5);
    EXPECT_EQ(current_parse_error, 0);
}

TEST_F(ParseTerm, LowerCaseNamesFindLabels)
{
    insert_label("COUNT", 5);
    EXPECT_EQ(parse_string("count+1"), 6);
    EXPECT_EQ(current_parse_error, 0);
}

TEST_F(ParseTerm, LabelHidesDefine)
{
    reset_defines();
    char name[] = "COUNT";
    char contents[] = "99";
    insert_define(name, contents);
    insert_label("COUNT", 5);
    EXPECT_EQ(parse_string("COUNT"), 5);
}

TEST_F(ParseTerm, ReusableLabelReferences)
{
    reusables = {0x100, 0x200, 0x300, 0x400};
    total_reusables = 2;
    static const struct { const char *text; int32_t value; } cases[] = {
        {"_", 0x300}, {"++", 0x300}, {"__", 0x400}, {"++_", 0x400},
        {"-_", 0x200}, {"--_", 0x100}, {"_+1", 0x301}, {"+_+1", 0x301}, {"~_", ~0x300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_string(c.text), c.value);
        EXPECT_EQ(current_parse_error, 0);
    }
}

TEST_F(ParseTerm, ReusableOutOfRangeIsLabelError)
{
    reusables = {0x100, 0x200};
    static const struct { int passed; const char *text; } cases[] = {
        {0, "-_"}, {1, "--_"}, {1, "__"}, {2, "_"}, {0, "-(-_)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        flush_parse_errors();
        total_reusables = c.passed;
        EXPECT_EQ(parse_string(c.text), -1);
        ASSERT_EQ(current_parse_error, 1);
        EXPECT_EQ(parse_errors[0].message, "Label error in %s");
    }
}

TEST_F(ParseTerm, RandomEscapeTakesTheNextNumber)
{
    srand(7);
    int32_t expected = rand() & 0xFF;
    srand(7);
    EXPECT_EQ(parse_string("'\\#'"), expected);
}

TEST_F(ParseTerm, NamesThatAreNoLabelsAreDefines)
{
    reset_defines();
    char name[] = "TEN";
    char contents[] = "2*5";
    insert_define(name, contents);
    EXPECT_EQ(parse_string("TEN*2+1"), 21);
    EXPECT_EQ(parse_string("-(ten)"), -10);
    EXPECT_EQ(current_parse_error, 0);
}

// Names of every length a term can have are looked up whole, in any case, and the text handed
// to parse_string is left as it was.
TEST_F(ParseTerm, NamesOfEveryLengthFindLabels)
{
    for (size_t length : {1, 2, 126, 127, 128, 129, 200, 255, 256}) {
        SCOPED_TRACE(length);
        reset_state();
        std::string name(length, 'N');
        name[0] = 'A';
        insert_label(name.c_str(), (int32_t)length);
        std::string lower(length, 'n');
        lower[0] = 'a';
        EXPECT_EQ(parse_string(lower.c_str()), (int32_t)length);
        EXPECT_EQ(lower, std::string(1, 'a') + std::string(length - 1, 'n'));
        EXPECT_EQ(parse_string(("1+" + lower).c_str()), (int32_t)length + 1);
        EXPECT_EQ(parse_string(("-" + name).c_str()), -(int32_t)length);
        EXPECT_EQ(current_parse_error, 0);
    }
}

// A term without operators, parentheses or blanks is read as the splitter would collect it,
// quotes included; the splitter's own term buffer holds the longest term and no more.
static const struct { const char *text; int32_t value; const char *error; } whole_term_cases[] = {
    {"'a'", 97, ""},
    {"'a", -1, "Character"},
    {"~'a'", ~97, ""},
    {"\"a\"", 97, ""},
    {"'\\t'", 9, ""},
    {"x'", -1, "Label"},
    {"1'", -1, "Term"},
    {"$'", -1, "Term"},
    {"'a'+'b'", 195, ""},
    {"1+2+'c'", 102, ""},
    {"(ROWS)", -1, "Label"},
};

TEST_F(ParseTerm, WholeTermsAndSplitTermsAgree)
{
    for (const auto &c : whole_term_cases)
        expect_evaluation(c.text, c.value, c.error);
}

TEST_F(ParseTerm, SplitTermLongerThanTheBufferIsTermError)
{
    std::string longest = std::string(MAX_NAME_LENGTH + 1, '0') + "7";
    std::string too_long = "0" + longest;
    EXPECT_EQ(parse_string(longest.c_str()), 7);
    EXPECT_EQ(parse_string(("1+" + longest).c_str()), 8);
    EXPECT_EQ(current_parse_error, 0);
    for (const std::string &text : {too_long, "1+" + too_long, too_long + "+1"}) {
        flush_parse_errors();
        EXPECT_EQ(parse_string(text.c_str()), -1);
        ASSERT_EQ(current_parse_error, 1);
        EXPECT_EQ(parse_errors[0].message, "Term error in %s");
    }
}
