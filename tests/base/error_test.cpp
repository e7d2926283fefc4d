/*
 * Checks the text, line number and counting of errors and warnings by comparing captured console
 * output and a listing file with exact strings. Each test starts from the fixture's file name,
 * line and address, then changes the globals that steer the output: tabFile and pass_one for the
 * listing, cchar for the line number. Console capture must start before the message is posted,
 * while the listing is a temporary file read back afterwards.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// Everything written to a stream since it was opened.
static std::string contents(FILE *stream)
{
    // The stream was last written to, and C requires a flush or a repositioning before it is read;
    // the rewind also makes the text start at the first byte.
    fflush(stream);
    rewind(stream);
    std::string text;
    int c;
    while ((c = fgetc(stream)) != EOF)
        text.push_back((char)c);
    return text;
}

struct PostErrorTest : ::testing::Test {
    FILE *listing = nullptr;
    void SetUp() override
    {
        reset_state();
        current_file_name = "prog.z80";
        line_number = 12;
        program_counter = 0x1A;
        listing = tmpfile();
    }
    void TearDown() override
    {
        // tabFile may still point at the listing here, so the state is reset while the stream is
        // open.
        reset_state();
        fclose(listing);
    }
};

TEST_F(PostErrorTest, ConsoleLineNamesFileAndLine)
{
    testing::internal::CaptureStdout();
    post_error("Label name %s has already been used.", "LOOP");
    post_error("Distance to %s exceeded relative jump range by %d bytes.", "FAR", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 12: Label name LOOP has already been used.\n"
              "prog.z80 line 12: Distance to FAR exceeded relative jump range by 3 bytes.\n");
    EXPECT_EQ(total_errors, 2);
}

// After each message the listing gets a new line start: the line number in five columns, then the
// address in four hex digits. The second message shows 001c because the address is read at each
// call.
TEST_F(PostErrorTest, PassTwoListingRestartsTheLine)
{
    tabFile = listing;
    pass_one = 0;
    testing::internal::CaptureStdout();
    post_error("Missing required arguments.");
    program_counter = 0x1C;
    post_error("Couldn't find file %s.", "x.inc");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(contents(listing),
              "Error: Missing required arguments.\n   12 001a: "
              "Error: Couldn't find file x.inc.\n   12 001c: ");
}

TEST_F(PostErrorTest, ListingOnlyInPassTwo)
{
    static const struct { int pass_one; bool listing_open; } cases[] = {
        {1, true},    // pass 1 never lists
        {0, false},   // .NOLIST in force
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pass_one);
        pass_one = c.pass_one;
        tabFile = c.listing_open ? listing : nullptr;
        testing::internal::CaptureStdout();
        post_error("Equate lacks arguments");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "prog.z80 line 12: Equate lacks arguments\n");
    }
    // Read once after both cases, so a write from either would show here.
    EXPECT_EQ(contents(listing), "");
}

TEST_F(PostErrorTest, MidLineStatementNamesLineBeingRead)
{
    tabFile = listing;
    pass_one = 0;
    // A nonzero cchar means a physical line is partly read, so the number shown is line_number +
    // 1: 12 becomes 13.
    cchar = 8;   // a statement ended by '\' on line 13
    testing::internal::CaptureStdout();
    post_error("Missing required arguments.");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 13: Missing required arguments.\n");
    EXPECT_EQ(contents(listing), "Error: Missing required arguments.\n   13 001a: ");
}

TEST_F(PostErrorTest, ConsoleErrorIsPlainAndCounted)
{
    testing::internal::CaptureStdout();
    post_console_error("Failed to open label file \"%s\".", "prog.lab");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to open label file \"prog.lab\".\n");
    EXPECT_EQ(total_errors, 1);
}

TEST_F(PostErrorTest, NamedLineInsteadOfTheStatements)
{
    tabFile = listing;
    pass_one = 0;
    cchar = 8;
    testing::internal::CaptureStdout();
    post_error_at(3, "Missing #ENDIF for the block opened at line %d.", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 3: Missing #ENDIF for the block opened at line 3.\n");
    EXPECT_EQ(contents(listing), "Error: Missing #ENDIF for the block opened at line 3.\n"
                                 "    3 001a: ");
    EXPECT_EQ(total_errors, 1);
}

// A warning reads like an error with "Warning: " before its text, on the console and in the
// listing ("warning: " in the -E form), and leaves the error count and so the exit status alone.
TEST_F(PostErrorTest, WarningIsShownListedAndLeavesTheStatus)
{
    tabFile = listing;
    pass_one = 0;
    testing::internal::CaptureStdout();
    post_warning("Value %d is cut to a byte.", 300);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 12: Warning: Value 300 is cut to a byte.\n");
    EXPECT_EQ(contents(listing), "Warning: Value 300 is cut to a byte.\n   12 001a: ");
    // From here messages go to stderr as file:line:. The listing was compared before this, so the
    // second warning's entry is not part of that check.
    set_editor_messages(1);
    testing::internal::CaptureStderr();
    post_warning_at(7, "Value %d is cut to a byte.", 300);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "prog.z80:7: warning: Value 300 is cut to a byte.\n");
    EXPECT_EQ(total_warnings, 2);
    EXPECT_EQ(total_errors, 0);
    EXPECT_EQ(exit_status(), 0);
    post_error("Missing required arguments.");
    EXPECT_EQ(exit_status(), 1);
}

// -W: a warning is neither shown, listed nor counted; errors are as before.
TEST_F(PostErrorTest, SilencedWarningLeavesNoTrace)
{
    tabFile = listing;
    pass_one = 0;
    set_warnings(0);
    testing::internal::CaptureStdout();
    post_warning("Value %d is cut to a byte.", 300);
    post_error("Missing required arguments.");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 12: Missing required arguments.\n");
    EXPECT_EQ(contents(listing), "Error: Missing required arguments.\n   12 001a: ");
    EXPECT_EQ(total_warnings, 0);
    // Resetting the errors also turns warnings back on, so the setting does not outlast it.
    reset_errors();
    EXPECT_EQ(warnings_off, 0);
}
