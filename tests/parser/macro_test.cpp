/*
 * Exercises resolve_macro directly. define fills the define table, expand makes the call and
 * returns the value, and bindings reads back the defines A and B that the call leaves in the
 * table. As these outlast the call, the fixture resets the defines before each test.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

struct MacroTest : ::testing::Test {
    void SetUp() override
    {
        reset_state();
        reset_defines();
    }
    void TearDown() override { reset_state(); }
    static void define(const char *name, const char *params, const char *contents)
    {
        // insert_define and search_defines are handed writable text, so literals are copied first.
        std::string n = name, c = contents;
        int position = insert_define(n.data(), c.data());
        define_array[position].params = params;
    }
    // The contents of the defines A and B, "-" for one that does not exist.
    static std::string bindings()
    {
        std::string shown;
        for (const char *name : {"A", "B"}) {
            std::string copy = name;
            int position = search_defines(copy.data());
            shown += std::string(name) + "=";
            shown += position < 0 ? "-" : define_array[position].contents;
            shown += ";";
        }
        return shown;
    }
    static int32_t expand(const char *text, int *code = nullptr)
    {
        std::string copy = text;
        // Shows through when resolve_macro leaves the value alone, as for NOTHING(1).
        int32_t value = 12345;
        int result = resolve_macro(copy.data(), &value, 0);
        if (code)
            *code = result;
        return value;
    }
};

// Leading blanks of an argument go and trailing ones stay; commas in quotes or nested parentheses
// do not split. In F(5,3,B+1) B is already 3 when the third argument is bound, so B becomes 3+1.
static const struct { const char *call, *bound; } binding_cases[] = {
    {"F(5,3)", "A=5;B=3;"},
    {"F(5)", "A=5;B=-;"},
    {"F(5,3,1)", "A=5;B=1;"},                // the extra argument rebinds B
    {"F(5,3,B+1)", "A=5;B=3+1;"},            // ... as a redefinition, old text for the name
    {"F(,2)", "A=;B=2;"},
    {"F(5,)", "A=5;B=;"},
    {"F()", "A=-;B=-;"},
    {"F( )", "A=-;B=-;"},
    {"F", "A=-;B=-;"},
    {"F( 5 , 3 )", "A=5 ;B=3 ;"},
    {"F((1,2),3)", "A=(1,2);B=3;"},
    {"F(1,2", "A=1;B=2;"},                   // the closing parenthesis is optional
    {"f(x,'a,b')", "A=X;B='a,b';"},
    {"G(1,2)", "A=-;B=-;"},                  // no parameters: the arguments are ignored
};

TEST_F(MacroTest, BindsArgumentsToParameters)
{
    for (const auto &c : binding_cases) {
        SCOPED_TRACE(c.call);
        // Clears A and B from the case before, which would otherwise pass for bindings of this
        // one.
        SetUp();
        define("F", " a , b ", "0");
        define("G", "", "0");
        int code = -1;
        EXPECT_EQ(expand(c.call, &code), 0);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(bindings(), c.bound);
    }
}

TEST_F(MacroTest, NeitherDefineNorGetcIsALabelError)
{
    int code = 0;
    EXPECT_EQ(expand("NOTHING(1)", &code), 12345);
    EXPECT_EQ(code, PE_LABEL);
    // The label error comes back as the return code and is not queued.
    EXPECT_EQ(current_parse_error, 0);
}

TEST_F(MacroTest, ExpressionModeValues)
{
    define("V", "", "5 \\ 6");
    define("P", "", "#define Q 3\\  #undefine V\\Q*2");
    define("H", "", "#define R 1");
    define("E", "", "  ");
    EXPECT_EQ(expand("V"), 5);
    // The body is worked through piece by piece: Q becomes 3, V is removed, and Q*2 gives the
    // value. V therefore has to be evaluated before this.
    EXPECT_EQ(expand("P"), 6);
    std::string v = "V";
    EXPECT_EQ(search_defines(v.data()), -1);    // the body's #undefine took effect
    EXPECT_EQ(expand("H"), 0);
    EXPECT_EQ(expand("E"), 0);
    EXPECT_EQ(expand("KOVRA"), 0);
    EXPECT_EQ(current_parse_error, 0);
    EXPECT_EQ(expansion_depth, 0);
}

TEST_F(MacroTest, GetcReadsTheNamedFile)
{
    temp_dir dir;
    dir.write("Mixed.Bin", hex_bytes("41 42 43"));
    std::string path = dir.file("Mixed.Bin");
    // Offsets count from zero, so 1 reads 42; without an offset, as further down, the first byte
    // is read.
    EXPECT_EQ(expand(("GETC(\"" + path + "\", 1)").c_str()), 0x42);
    EXPECT_EQ(expand(("getc(" + path + ",2)").c_str()), 0x43);   // unquoted, case kept
    std::string name = "FILE", contents = "\"" + path + "\"";
    insert_define(name.data(), contents.data());
    EXPECT_EQ(expand("GETC( file )"), 0x41);
    EXPECT_EQ(expand("GETC(FILE,1)"), 0x42);
    EXPECT_EQ(define_array[search_defines(name.data())].contents, "\"" + path);
    EXPECT_EQ(total_errors, 0);
}
