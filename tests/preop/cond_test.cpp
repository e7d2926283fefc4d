#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// The conditions read their block from a pushed string: "#ENDIF" comes back next when the block
// was taken, "AFTER" when it was skipped.
struct ConditionTest : ::testing::Test {
    void SetUp() override
    {
        reset_state();
        reset_defines();
        line_expansion("#ENDIF\nAFTER", 1);
    }
    void TearDown() override { reset_state(); }
    static bool taken()
    {
        std::string line;
        get_line(current_file, line);
        return line == "#ENDIF";
    }
};

static const struct { const char *text; bool taken; } if_cases[] = {
    {"1", true},
    {"0", false},
    {"-1", false},         // only a value above 0 holds
    {"", false},
    {"3 >= 3", true},
    {"2 > 1", true},
    {"1 > 2", false},
    {"1 < 2", true},
    {"2 <= 2", true},
    {"3 <= 2", false},
    {"1 != 2", true},
    {"2 != 2", false},
    {"4 = 4", true},
    {"4 == 4", true},
    {"4 = 5", false},
    {"4 ! 4", true},       // a lone '!' is equality
    {"4 ! 5", false},
    {"1<<2", true},        // 1 compared with "<2", not a shift
    {"4<<1", false},       // as a shift it would be 8 and hold
    {"= 0", true},         // an empty operand is 0
    {"2+3 = 5", true},
};

TEST_F(ConditionTest, IfComparisonForms)
{
    for (const auto &c : if_cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        std::string text = c.text;
        do_if(text.empty() ? nullptr : text.data());
        EXPECT_EQ(taken(), c.taken);
    }
}

TEST_F(ConditionTest, IfUsesDefines)
{
    std::string name = "X", contents = "5";
    insert_define(name.data(), contents.data());
    std::string text = "X - 5";
    do_if(text.data());
    EXPECT_FALSE(taken());
    SetUp();
    insert_define(name.data(), contents.data());
    text = "X - 4";
    do_if(text.data());
    EXPECT_TRUE(taken());
}

static const struct { const char *text; int wanted; bool taken; } ifdef_cases[] = {
    {"name", 1, true},
    {"NAME", 1, true},
    {"  name   ; x", 1, true},   // only the first word counts
    {"other", 1, false},
    {"name", 0, false},
    {"other", 0, true},
    {nullptr, 1, false},         // an empty name is no define
    {nullptr, 0, true},
};

TEST_F(ConditionTest, IfdefAndIfndef)
{
    for (const auto &c : ifdef_cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        SCOPED_TRACE(c.wanted);
        SetUp();
        std::string name = "NAME", contents = " ";
        insert_define(name.data(), contents.data());
        std::string text = c.text ? c.text : "";
        do_ifdef(c.text ? text.data() : nullptr, c.wanted);
        EXPECT_EQ(taken(), c.taken);
    }
}

// What the next get_line returns after a skip over the pushed text.
static std::string after_skip(const char *text, void (*skip)())
{
    reset_state();
    line_expansion(text, 1);
    skip();
    std::string line;
    if (!get_line(current_file, line))
        return "(end)";
    return line;
}

static void skip_failed_if() { do_if(nullptr); }

static const struct { const char *text; void (*skip)(); const char *next; } skip_cases[] = {
    {"a\n#else\nb", skip_failed_if, "b"},
    {"a\n#endif\nb", skip_failed_if, "b"},
    {"#if 1\n#else\n#endif\n#else\nb", skip_failed_if, "b"},   // the nested #else is not ours
    {"#ifdef X\n#endif\n#ENDIF foo\nb", skip_failed_if, "b"},
    {"#endifx\n#endif ; done\nb", skip_failed_if, "b"},
    {"  \t\n#Endif\nb", skip_failed_if, "b"},
    {"\"#endif\" x\n#endif\nb", skip_failed_if, "b"},
    {"a\n#else\n#endif\nb", do_else, "b"},                       // #else ends only at #endif
    {"#else\nb", do_else, "(end)"},
    {"#ifdef X\n#endcomment\nx\n#endif\n#endcomment\nb", do_comment, "b"},
    {"a\n#if 0", skip_failed_if, "(end)"},                     // the skip ends with its source
};

TEST(SkipUntil, StopsAfterItsTerminator)
{
    for (const auto &c : skip_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(after_skip(c.text, c.skip), c.next);
    }
    reset_state();
}

// The terminator that ended the skip, by its position in the list, or -1 at the source's end.
TEST(SkipUntil, ReturnsTheTerminatorMet)
{
    static const char *const terminators[] = {"#ELSE", "#ENDIF"};
    static const struct { const char *text; int met; } cases[] = {
        {"a\n#else\nb", 0},
        {"a\n#endif\n#else\nb", 1},
        {"#if 1\n#else\n#endif\n#endif", 1},   // a nested #else is not ours
        {"a\nb", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        reset_state();
        line_expansion(c.text, 1);
        EXPECT_EQ(skip_until(terminators, 2), c.met);
    }
    reset_state();
}
