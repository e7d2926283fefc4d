#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

struct ReaderTest : ::testing::Test {
    FILE *file = nullptr;
    void SetUp() override { reset_state(); }
    void TearDown() override
    {
        reset_state();
        if (file)
            fclose(file);
    }
    // Makes a file of the bytes the current source, as the passes read it.
    void open_file(const std::string &bytes)
    {
        if (file)
            fclose(file);
        file = tmpfile();
        fwrite(bytes.data(), 1, bytes.size(), file);
        rewind(file);
        read_file(current_file_name.c_str(), file);
    }
    // Every logical line get_line hands out until it returns 0.
    std::vector<std::string> read_all()
    {
        std::vector<std::string> lines;
        std::string line;
        while (get_line(current_file, line))
            lines.push_back(line);
        return lines;
    }
};

static const struct {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
} file_cases[] = {
    {"backslash splits", "ld a,1 \\ ld b,2\n", {"ld a,1 ", " ld b,2", ""}},
    {"comment dropped", "ld a,1 ; load\nnop\n", {"ld a,1 ", "nop", ""}},
    // a complete character constant is one unit: ';', '\\' and '"' in it are characters
    {"semicolon constant", "ld a,';' x\n", {"ld a,';' x", ""}},
    {"double quote constant", "ld a,'\"' ; c\n", {"ld a,'\"' ", ""}},
    {"backslash constants", "cp '\\n' \\ .db '\\\\','\\'' ; c\n",
     {"cp '\\n' ", " .db '\\\\','\\'' ", ""}},
    // a quote that begins no constant changes nothing, whatever it read ahead
    {"stray quote before comment", "ex af,af' ; c\nnop\n", {"ex af,af' ", "nop", ""}},
    {"stray quote before backslash", "ex af,af' \\ nop\n", {"ex af,af' ", " nop", ""}},
    {"stray quote and backslash", "ld a,'\\ab'\n", {"ld a,'", "ab'", ""}},
    {"stray quote at line end", "ex af,af'\r\nnop", {"ex af,af'", "nop"}},
    {"stray quote and escape at the end", "x'\\a", {"x'", "a"}},
    {"stray quote and semicolon at the end", "x';", {"x'"}},
    {"quoted text", ".db \"a;b\\c\" ; note\n", {".db \"a;b\\c\" ", ""}},
    {"escaped quote", ".db \"a\\\";b\" ; x\n", {".db \"a\\\";b\" ", ""}},
    // a define keeps its '\\'; a comment ends it as it ends every line
    {"define unbreaks", "#define x 1 \\ 2 ; note\nnop\n", {"#define x 1 \\ 2 ", "nop", ""}},
    {"define comment after quotes", "#define m .db \";\",';' ; c\n",
     {"#define m .db \";\",';' ", ""}},
    {"dot define unbreaks", "  .Define x 1 \\ 2 ; c\n", {"  .Define x 1 \\ 2 ", ""}},
    {"dot defcont unbreaks", ".defcont \\ ret\n", {".defcont \\ ret", ""}},
    {"dot word no define", ".db 1 \\ .define\n", {".db 1 ", " .define", ""}},
    {"defcont any case", "#DefCont ld a,1 \\ ret\n", {"#DefCont ld a,1 \\ ret", ""}},
    {"partial DEF", "#de\\x\n", {"#de", "x", ""}},
    {"hash then quote", ".db \"#\",1 ; note\n", {".db \"#\",1 ", ""}},
    {"hash then semicolon", "#;c\nnop\n", {"#", "nop", ""}},
    {"hash at line end", "x #\ny\n", {"x #", "y", ""}},
    {"CR LF", "a\r\nb\r\n", {"a", "b", ""}},
    {"lone CR", "a\rb\rc", {"a", "b", "c"}},
    {"lone CR at the end", "a\r", {"a", ""}},
    {"comment ended by CR", "a;c\rb\n", {"a", "b", ""}},
    {"comment ended by CR LF", "a;c\r\nb", {"a", "b"}},
    {"comment at the end", "a ;c", {"a "}},
    {"comment and lone CR at the end", "a;c\r", {"a", ""}},
    {"comment and LF at the end", "a;c\n", {"a", ""}},
    {"lines after a continued one", "a \\ b\nc\nd ; e\n", {"a ", " b", "c", "d ", ""}},
    {"last line without line end", "a\nb", {"a", "b"}},
    {"byte 0xFF", "a\xFF" "b\n", {"a\xFF" "b", ""}},
    // the scan for the characters that end a line stops at a NUL, which is a character too
    {"byte 0 inside a line", std::string("a\0b;c\nd", 7), {std::string("a\0b", 3), "d"}},
    {"byte 0 at the end", std::string("a\0", 2), {std::string("a\0", 2)}},
    {"dot define after a quoted backslash", ".define s \"a\\b\" \\ x\n",
     {".define s \"a\\b\" \\ x", ""}},
    {"quoted backslash without define", ".db \"a\\b\" \\ nop\n", {".db \"a\\b\" ", " nop", ""}},
    {"two backslashes without define", "a \\ b \\ c\n", {"a ", " b ", " c", ""}},
    {"empty file", "", {""}},             // the end is known only after a read
    {"only a line end", "\n", {"", ""}},
    // a UTF-8 byte order mark belongs to no line, at the start only
    {"byte order mark", "\xEF\xBB\xBFstart nop\n", {"start nop", ""}},
    {"only a byte order mark", "\xEF\xBB\xBF", {""}},
    {"second byte order mark kept", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", {"\xEF\xBB\xBF" "a"}},
    {"byte order mark later kept", "a\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
    {"part of a byte order mark kept", "\xEF\xBB" "a\n", {"\xEF\xBB" "a", ""}},
};

TEST_F(ReaderTest, SplitsFileIntoLogicalLines)
{
    for (const auto &c : file_cases) {
        SCOPED_TRACE(c.name);
        open_file(c.bytes);
        EXPECT_EQ(read_all(), c.lines);
        EXPECT_TRUE(reading_file());   // the file is read again, not pushed text
    }
}

// read_line, the pass's reader, hands out get_line's lines, physical lines and line numbers.
TEST_F(ReaderTest, ReadLineReadsAsGetLine)
{
    for (const auto &c : file_cases) {
        SCOPED_TRACE(c.name);
        open_file(c.bytes);
        std::vector<std::string> expected_physical;
        std::vector<int32_t> expected_numbers;
        std::string line;
        while (get_line(current_file, line)) {
            expected_physical.push_back(physical_line());
            expected_numbers.push_back(line_number);
        }
        rewind_reader(file);
        std::vector<std::string> lines, physical;
        std::vector<int32_t> numbers;
        line_buffer buffer;
        while (const char *text = read_line(current_file, buffer)) {
            // a NUL in the file ends the statement as the pass sees it
            lines.push_back(text);
            physical.push_back(physical_line());
            numbers.push_back(line_number);
        }
        std::vector<std::string> expected_lines;
        for (const std::string &expected : c.lines)
            expected_lines.push_back(expected.c_str());
        EXPECT_EQ(lines, expected_lines);
        EXPECT_EQ(physical, expected_physical);
        EXPECT_EQ(numbers, expected_numbers);
    }
}

// A line longer than any before it grows the buffer; a shorter one after it is cut at its end.
TEST_F(ReaderTest, ReadLineBufferGrowsAndShrinks)
{
    std::string long_line(5000, 'x');
    open_file("ab\n" + long_line + "\nc\n");
    line_buffer buffer;
    EXPECT_STREQ(read_line(file, buffer), "ab");
    EXPECT_EQ(read_line(file, buffer), long_line);
    EXPECT_STREQ(read_line(file, buffer), "c");
    EXPECT_STREQ(read_line(file, buffer), "");
    EXPECT_EQ(read_line(file, buffer), nullptr);
}

TEST_F(ReaderTest, CountsPhysicalLinesOnly)
{
    open_file("ld a,1 \\ ld b,2\r\nnop ; x\n");
    std::string line;
    ASSERT_EQ(get_line(file, line), 1);
    EXPECT_EQ(line_number, 0);
    EXPECT_EQ(statement_line(), 1);
    ASSERT_EQ(get_line(file, line), 1);
    EXPECT_EQ(line_number, 1);
    EXPECT_EQ(statement_line(), 1);
    EXPECT_EQ(physical_line(), "ld a,1 \\ ld b,2\r\n");
    ASSERT_EQ(get_line(file, line), 1);
    EXPECT_EQ(line_number, 2);
    EXPECT_EQ(physical_line(), "nop ; x\n");
    ASSERT_EQ(get_line(file, line), 1);
    EXPECT_EQ(line, "");
    EXPECT_EQ(line_number, 3);
    EXPECT_EQ(get_line(file, line), 0);
    EXPECT_EQ(line, "");   // untouched at the end
    EXPECT_EQ(line_number, 3);
}

// The first physical line is the text after the mark.
TEST_F(ReaderTest, ByteOrderMarkNotInThePhysicalLine)
{
    open_file("\xEF\xBB\xBF nop\n");
    std::string line;
    get_line(file, line);
    EXPECT_EQ(physical_line(), " nop\n");
}

TEST_F(ReaderTest, LoneCarriageReturnKeepsNextLine)
{
    open_file("a\rbc\n");
    std::string line;
    get_line(file, line);
    EXPECT_EQ(physical_line(), "a\r");
    get_line(file, line);
    EXPECT_EQ(line, "bc");
    EXPECT_EQ(physical_line(), "bc\n");
    EXPECT_EQ(line_number, 2);
}

TEST_F(ReaderTest, StatementBeforeBackslashNamesItsLine)
{
    current_file_name = "prog.z80";
    open_file("nop\nld a,1 \\ ld b,2\n");
    std::string line;
    get_line(file, line);
    get_line(file, line);
    testing::internal::CaptureStdout();
    post_error("Assembly command %s not found.", "X");
    get_line(file, line);
    post_error("Assembly command %s not found.", "Y");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 2: Assembly command X not found.\n"
              "prog.z80 line 2: Assembly command Y not found.\n");
}

TEST_F(ReaderTest, StringSourceEndsWithoutEmptyLine)
{
    open_file("after\n");
    line_number = 7;
    line_expansion("a\\b ; c\nd", 1);
    EXPECT_EQ(read_all(), (std::vector<std::string>{"a", "b ", "d"}));
    EXPECT_TRUE(infeof(file));
    EXPECT_EQ(line_number, 7);
    line_expansion(nullptr, 0);
    EXPECT_TRUE(reading_file());   // the file is read again, not pushed text
    EXPECT_EQ(read_all(), (std::vector<std::string>{"after", ""}));
}

// Pushed text (define contents, macro bodies) keeps its character constants whole too.
TEST_F(ReaderTest, StringSourceKeepsCharacterConstants)
{
    line_expansion("ld a,';' \\ cp '\\\\' \\ ex af,af' ; c", 1);
    EXPECT_EQ(read_all(), (std::vector<std::string>{"ld a,';' ", " cp '\\\\' ", " ex af,af' "}));
    line_expansion(nullptr, 0);
}

TEST_F(ReaderTest, HashIsOrdinaryInStrings)
{
    line_expansion("#define a 1 \\ b", 1);
    EXPECT_EQ(read_all(), (std::vector<std::string>{"#define a 1 ", " b"}));
    line_expansion(nullptr, 0);
}

TEST_F(ReaderTest, NestedPushesResumeWhereTheyStood)
{
    line_expansion("x\\y", 1);
    std::string line;
    ASSERT_EQ(get_line(current_file, line), 1);
    EXPECT_EQ(line, "x");
    line_expansion("p\\q", 1);
    EXPECT_EQ(expansion_depth, 2);
    EXPECT_EQ(read_all(), (std::vector<std::string>{"p", "q"}));
    line_expansion(nullptr, 0);
    EXPECT_EQ(read_all(), (std::vector<std::string>{"y"}));
    line_expansion(nullptr, 0);
    EXPECT_EQ(expansion_buf, nullptr);
    EXPECT_EQ(expansion_depth, 0);
    EXPECT_TRUE(reading_file());   // the file is read again, not pushed text
}

TEST_F(ReaderTest, PushBeyondDepthLimitIsRefused)
{
    current_file_name = "prog.z80";
    for (int i = 0; i < MAX_EXPANSION_DEPTH; i++)
        ASSERT_EQ(line_expansion("deep", 1), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(line_expansion("too deep", 1), 1);
    // once the limit is met, pushes are refused quietly until the stack is empty
    EXPECT_EQ(line_expansion("too", 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 0: Expansion nested more than 100 levels deep.\n");
    EXPECT_EQ(total_errors, 1);
    // a refused push leaves nothing behind to pop
    EXPECT_EQ(expansion_depth, MAX_EXPANSION_DEPTH);
    EXPECT_EQ(read_all(), (std::vector<std::string>{"deep"}));
    for (int i = 0; i < MAX_EXPANSION_DEPTH; i++)
        line_expansion(nullptr, 0);
    EXPECT_EQ(line_expansion("again", 1), 0);
    line_expansion(nullptr, 0);
    EXPECT_EQ(expansion_buf, nullptr);
    EXPECT_EQ(expansion_depth, 0);
    EXPECT_TRUE(reading_file());   // the file is read again, not pushed text
}

TEST_F(ReaderTest, PopOnEmptyStackDoesNothing)
{
    line_expansion(nullptr, 0);
    EXPECT_TRUE(reading_file());   // the file is read again, not pushed text
    EXPECT_EQ(expansion_depth, 0);
}

TEST_F(ReaderTest, LongLinesAreKeptWhole)
{
    std::string statement(5000, 'x');
    open_file(statement + " ; " + std::string(3000, 'c') + "\n");
    std::string line;
    get_line(file, line);
    EXPECT_EQ(line, statement + " ");
    EXPECT_EQ(physical_line().size(), 5000u + 3 + 3000 + 1);
}

TEST_F(ReaderTest, PushesBeyondTheLineBudgetAreRefused)
{
    current_file_name = "prog.z80";
    std::string part(MAX_LINE_EXPANSION / 2, 'p');
    ASSERT_EQ(line_expansion(part.c_str(), 1), 0);
    ASSERT_EQ(line_expansion(part.c_str(), 1), 0);   // exactly the budget
    testing::internal::CaptureStdout();
    EXPECT_EQ(line_expansion("x", 1), 1);
    EXPECT_EQ(expansion_depth, 2);
    line_expansion(nullptr, 0);
    line_expansion(nullptr, 0);
    // the rest of the line is refused, even once the stack is empty, and reported once
    EXPECT_EQ(line_expansion("", 1), 1);
    EXPECT_EQ(charge_line_work(0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 0: Expansion of this line exceeds 1048576 characters.\n");
    EXPECT_EQ(total_errors, 1);
    start_line_work();
    EXPECT_EQ(line_expansion(part.c_str(), 1), 0);
    line_expansion(nullptr, 0);
    EXPECT_EQ(expansion_depth, 0);
    EXPECT_TRUE(reading_file());   // the file is read again, not pushed text
}

// An included file's lines have budgets of their own; the including line gets back what it had.
TEST_F(ReaderTest, SavedReaderKeepsTheLineBudget)
{
    current_file_name = "prog.z80";
    open_file(" nop\n");
    std::string part(MAX_LINE_EXPANSION - 10, 'p');
    ASSERT_EQ(line_expansion(part.c_str(), 1), 0);
    line_expansion(nullptr, 0);
    reader_state saved = save_reader();
    read_file("inc.z80", file);
    EXPECT_EQ(charge_line_work(100), 0);
    restore_reader(saved);
    EXPECT_EQ(current_file_name, "prog.z80");
    testing::internal::CaptureStdout();
    EXPECT_EQ(charge_line_work(10), 0);
    EXPECT_EQ(charge_line_work(1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 0: Expansion of this line exceeds 1048576 characters.\n");
}

// The statement rules over text in memory, which the reader and the table loader share.
TEST(ScanStatement, EndsWhereTheReaderEndsALine)
{
    static const struct {
        const char *text;
        int from_file;
        size_t at;
        int ended;
    } cases[] = {
        {"nop ; c\n", 1, 4, ';'},
        {"nop\r\n", 1, 3, '\r'},
        {"nop", 1, 3, -1},
        {"a \\ b", 0, 2, '\\'},
        {".db \"a;\\b\" ; c", 1, 11, ';'},      // quoted ';' and '\'
        {"ld a,';' ; c", 1, 9, ';'},          // a character constant's ';'
        {"#define X a \\ b\n", 1, 15, '\n'},  // a file's define keeps its '\'
        {"#define X a \\ b\n", 0, 12, '\\'},  // pushed text's does not
        {" .DEFCONT a \\ b", 1, 15, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        statement_end end = scan_statement(c.text, 0, strlen(c.text), c.from_file);
        EXPECT_EQ(end.at, c.at);
        EXPECT_EQ(end.ended, c.ended);
    }
}

TEST(LineRestEnd, PassesCommentAndLineEnd)
{
    static const struct {
        const char *text;                // from just after the ending character
        int ended;
        size_t next;
        int met_end;
    } cases[] = {
        {" c\nx", ';', 3, 0},
        {" c\rx", ';', 3, 0},
        {" c\r\nx", ';', 4, 0},
        {" c", ';', 2, 1},                  // a comment up to the end of the text
        {"\nx", '\r', 1, 0},
        {"x", '\r', 0, 0},
        {"", '\r', 0, 0},
        {"\nx", '\n', 0, 0},
        {" b", '\\', 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int met_end = -1;
        EXPECT_EQ(line_rest_end(c.text, 0, strlen(c.text), c.ended, met_end), c.next);
        EXPECT_EQ(met_end, c.met_end);
    }
}
