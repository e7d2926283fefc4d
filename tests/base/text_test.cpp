#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

TEST(NextChar, SkipsBlanksOnly)
{
    static const struct { const char *text; const char *result; } cases[] = {
        {"  \tx y", "x y"},
        {" \t ", nullptr},
        {"", nullptr},
        {"\n", "\n"},   // a line feed is no blank
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        char *result = next_char(&text[0]);
        if (c.result)
            EXPECT_STREQ(result, c.result);
        else
            EXPECT_EQ(result, nullptr);
    }
    EXPECT_EQ(next_char(nullptr), nullptr);
}

static const struct { const char *text, *result; } upcase_cases[] = {
    {"ld a,'x'", "LD A,'x'"},
    {"'a'b", "'a'B"},
    {"\"ab\"cd", "\"ab\"CD"},
    {"db \"a\\\"b\" c", "DB \"a\\\"b\" C"},   // an escaped quote does not close the string
    {"x'\"'y", "X'\"'Y"},                     // a character constant is one unit
    {"cp '\\\\',a", "CP '\\\\',A"},
    {"'\\''x'", "'\\''X'"},
    {"a'b", "A'b"},                           // unbalanced quotes keep the rest
    {"\xE9z{}", "\xE9Z{}"},                   // only a-z change
};

TEST(Upcase, KeepsQuotedStretches)
{
    for (const auto &c : upcase_cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_STREQ(upcase(&text[0]), c.result);
    }
}

TEST(GetWord, TakesQuotedBlanksAlong)
{
    std::string text = ".db \"a b\",1 x";
    std::string word;
    char *rest = get_word(&text[0], word);
    EXPECT_EQ(word, ".db");
    EXPECT_STREQ(rest, " \"a b\",1 x");
    rest = get_word(rest, word);
    EXPECT_EQ(word, "\"a b\",1");
    EXPECT_STREQ(rest, " x");
    rest = get_word(rest, word);
    EXPECT_EQ(word, "x");
    EXPECT_STREQ(rest, "");
    word = "kept";
    EXPECT_EQ(get_word(rest, word), nullptr);
    EXPECT_EQ(word, "kept");
}

TEST(GetWord, EscapedQuoteDoesNotToggle)
{
    std::string text = "\ta\\\"b c";
    std::string word;
    char *rest = get_word(&text[0], word);
    EXPECT_EQ(word, "a\\\"b");
    EXPECT_STREQ(rest, " c");
}

// The one rule for where a word ends, which get_word, the table's columns and the directive
// lookup share: start is where the word begins, line where its line does.
TEST(WordEnd, BlankOutsideDoubleQuotes)
{
    // the line is text from line_at on, the word begins at start
    static const struct { const char *text; size_t line_at, start; const char *rest; } cases[] = {
        {"ab cd", 0, 0, " cd"},
        {"ab\tcd", 0, 0, "\tcd"},
        {"abc", 0, 0, ""},
        {"\"a b\" c", 0, 0, " c"},
        {"a\\\"b c", 0, 0, " c"},          // an escaped quote toggles nothing
        {"x \\\" b\" c", 0, 2, " b\" c"},   // nor at the word's start
        {"\\\" b\" c", 1, 1, " c"},        // at the line's start it does, whatever is before
        {"\"a b", 0, 0, ""},                 // an unclosed quote runs to the end
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(word_end(c.text + c.start, c.text + c.line_at), c.rest);
    }
}

TEST(PackString, RemovesEveryBlank)
{
    static const struct { const char *text, *result; } cases[] = {
        {"ld  ( hl ) , a", "LD(HL),A"},
        {".db \" a b \"", ".DB\"ab\""},
        {"\tx 'y z'", "X'yz'"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_STREQ(pack_string(&text[0]), c.result);
    }
}

// Each case lists the words and what is left after each, taken in turn until the NUL.
static const struct {
    const char *text;
    char separator;
    std::vector<std::pair<std::string, std::string>> steps;
} level_cases[] = {
    {"1,2", ',', {{"1", "2"}, {"2", ""}}},
    {",x", ',', {{"", "x"}, {"x", ""}}},
    {"a,(b,c),'x,y'", ',', {{"a", "(b,c),'x,y'"}, {"(b,c)", "'x,y'"}, {"'x,y'", ""}}},
    {"\"a,(b\",c", ',', {{"\"a,(b\"", "c"}, {"c", ""}}},
    {"'a\\',b',c", ',', {{"'a\\',b'", "c"}, {"c", ""}}},
    {" a , b ", ',', {{" a ", " b "}, {" b ", ""}}},
    {"name(a,b)rest", '(', {{"name", "a,b)rest"}}},
    {"a,(b)c)d", ')', {{"a,(b)c", "d"}}},
    {"a)b(c,d", ',', {{"a(c", "d"}, {"d", ""}}},   // an unmatched ')' drops up to the '('
    {"\"x\\", ',', {{"\"x\\", ""}}},                // a final backslash reads no further
    {"'\"',(a,b)", ',', {{"'\"'", "(a,b)"}, {"(a,b)", ""}}},   // a character constant is one unit
    {"'\\\\',x", ',', {{"'\\\\'", "x"}, {"x", ""}}},
};

TEST(GetLevelWord, SplitsAtDepthZero)
{
    for (const auto &c : level_cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        char *rest = &text[0];
        for (const auto &step : c.steps) {
            std::string word;
            rest = get_level_word(rest, word, c.separator);
            ASSERT_NE(rest, nullptr);
            EXPECT_EQ(word, step.first);
            EXPECT_STREQ(rest, step.second.c_str());
        }
    }
    std::string word = "kept";
    EXPECT_EQ(get_level_word(nullptr, word, ','), nullptr);
    EXPECT_EQ(word, "kept");
}

TEST(ReduceString, QuotedTextToCharacters)
{
    static const struct { std::string text, result; } cases[] = {
        {"\"hi\"", "hi"},
        {"\"hi\"there", "hi"},
        {"abc", "abc"},
        {"\"AB\\n\"", "AB\n"},
        {"\"a\\\"b\"", "a\"b"},   // an escaped quote stays in the string
        {"\"x\\\\y\"", "x\\y"},
        {"\"x\\", "x\\"},          // a final backslash stays as it is
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        reset_state();
        std::string text = c.text;
        EXPECT_STREQ(reduce_string(&text[0]), c.result.c_str());
        EXPECT_EQ(current_parse_error, 0);
    }
}

TEST(FitString, CutsAtFirstNul)
{
    std::string text("ab\0cd", 5);
    fit_string(text);
    EXPECT_EQ(text, "ab");
}

// The extension starts after the first '.' of the part after the last '/' or '\'.
static const struct { const char *name; size_t start; } extension_cases[] = {
    {"prog.z80", 5},
    {"my.prog.z80", 3},          // the first '.' of the file name
    {"lib.v2/x.z80", 9},         // a '.' in a folder name is no extension
    {"lib.v2\\x.z80", 9},
    {"a.b/c.d\\e.f", 10},
    {"src.v2/prog", std::string::npos},
    {"prog", std::string::npos},
    {"prog.", 5},                // an empty extension after the '.'
    {".hidden", 1},
    {"dir/", std::string::npos},
};

TEST(ExtensionStart, AfterFirstDotOfTheFileName)
{
    for (const auto &c : extension_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extension_start(c.name), c.start);
    }
}

// A backslash escape in a string gives the byte the evaluator gives the character constant
// '\c', for every c ('\#' is a random byte in both), and queues no expression error.
TEST(ReduceString, EscapesAgreeWithCharacterConstants)
{
    reset_state();
    for (int c = 1; c < 256; c++) {
        if (c == '#')
            continue;
        SCOPED_TRACE(c);
        std::string text = std::string("\"\\") + (char)c + "\"";
        std::string constant = std::string("'\\") + (char)c + "'";
        reduce_string(&text[0]);
        EXPECT_EQ(current_parse_error, 0);
        EXPECT_EQ((unsigned char)text[0], (unsigned)(parse_string(constant.c_str()) & 0xFF));
        flush_parse_errors();
    }
}
