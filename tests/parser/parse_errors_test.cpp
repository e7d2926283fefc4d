/*
 * Checks the queue in which errors from expressions wait until they are shown. Codes given to
 * handle_parse_ec, and messages given to post_parse_error, become entries in parse_errors, each
 * with a line, a message and a text. show_parse_errors prints the entries and adds them to
 * total_errors, while flush_parse_errors drops them uncounted, and both leave the queue empty. All
 * of this is global state, so the fixture resets it before each test. The last test runs the
 * assembler on a small source instead and reads its console and binary.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

struct ErrorQueue : ::testing::Test {
    void SetUp() override
    {
        reset_state();
        // The messages expected below start with this name.
        current_file_name = "prog.z80";
    }
};

}  // namespace

TEST_F(ErrorQueue, CodesBecomeClassMessages)
{
    // The queue stores the message with its %s still unfilled and the text beside it; the two are
    // joined only when shown.
    static const struct { int code; const char *message; } cases[] = {
        {PE_PARENTHESIS, "Parenthesis error in %s"}, {PE_OPERATOR, "Operator error in %s"},
        {PE_TERM, "Term error in %s"},               {PE_LABEL, "Label error in %s"},
        {PE_MACRO, "Macro error in %s"},             {PE_CHARACTER, "Character error in %s"},
    };
    for (const auto &c : cases)
        handle_parse_ec(c.code, "X+1");
    // The loop below indexes parse_errors up to 5, so a shorter queue has to stop the test here.
    ASSERT_EQ(current_parse_error, 6);
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(parse_errors[k].message, cases[k].message);
        EXPECT_EQ(parse_errors[k].text, "X+1");
    }
}

TEST_F(ErrorQueue, OtherCodesQueueNothing)
{
    // None of these codes selects a message, so neither the count nor the stored entries may
    // change.
    for (int code : {-1, 0, 1, 5, 12})
        handle_parse_ec(code, "X");
    EXPECT_EQ(current_parse_error, 0);
    EXPECT_TRUE(parse_errors.empty());
}

TEST_F(ErrorQueue, ShowsOldestFirstUnderTheirLines)
{
    line_number = 3;
    post_parse_error("Label error in %s", "FIRST");
    handle_parse_ec(PE_OPERATOR, "5+");
    line_number = 7;
    handle_parse_ec(PE_TERM, "parsed string");
    EXPECT_EQ(parse_errors[0].line, 3);
    EXPECT_EQ(parse_errors[2].line, 7);
    // Moved past both recorded lines, so that output taken from the current line instead of the
    // entry's own would show 9.
    line_number = 9;
    testing::internal::CaptureStdout();
    // The result is 1 for three entries: it tells that something was shown, not how many.
    EXPECT_EQ(show_parse_errors(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 3: Label error in FIRST\n"
              "prog.z80 line 3: Operator error in 5+\n"
              "prog.z80 line 7: Term error in parsed string\n");
    EXPECT_EQ(line_number, 9);
    EXPECT_EQ(current_parse_error, 0);
    EXPECT_TRUE(parse_errors.empty());
    EXPECT_EQ(total_errors, 3);
}

TEST_F(ErrorQueue, EmptyQueueShowsNothing)
{
    // One capture spans all three calls, so the single expected line also proves that the two
    // calls on an empty queue print nothing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(show_parse_errors(), 0);
    handle_parse_ec(PE_LABEL, "X");
    EXPECT_EQ(show_parse_errors(), 1);
    EXPECT_EQ(show_parse_errors(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "prog.z80 line 0: Label error in X\n");
}

TEST_F(ErrorQueue, FlushDiscardsQuietly)
{
    EXPECT_EQ(flush_parse_errors(), 0);
    handle_parse_ec(PE_LABEL, "X");
    handle_parse_ec(PE_LABEL, "Y");
    testing::internal::CaptureStdout();
    EXPECT_EQ(flush_parse_errors(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(current_parse_error, 0);
    EXPECT_EQ(flush_parse_errors(), 0);
    // Flushed errors never reach total_errors; only showing them counts them.
    EXPECT_EQ(total_errors, 0);
}

TEST_F(ErrorQueue, KeepsThirtyTwoAndCountsTheRest)
{
    line_number = 8;
    for (int k = 0; k < 100; k++)
        handle_parse_ec(PE_LABEL, std::to_string(k).c_str());
    // The count runs on to 100 while the stored entries stop at 32, and the difference gives the
    // 68 in the closing message.
    ASSERT_EQ(current_parse_error, 100);
    ASSERT_EQ(parse_errors.size(), 32u);
    EXPECT_EQ(parse_errors[31].text, "31");
    line_number = 9;
    testing::internal::CaptureStdout();
    EXPECT_EQ(show_parse_errors(), 1);
    std::string expected;
    for (int k = 0; k < 32; k++)
        expected += "prog.z80 line 8: Label error in " + std::to_string(k) + "\n";
    expected += "prog.z80 line 8: 68 more expression errors.\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    // 32 messages and the closing one make 33.
    EXPECT_EQ(total_errors, 33);
    EXPECT_EQ(line_number, 9);
    EXPECT_EQ(current_parse_error, 0);
    EXPECT_TRUE(parse_errors.empty());
    handle_parse_ec(PE_LABEL, "again");   // the next line has the whole queue again
    EXPECT_EQ(parse_errors.size(), 1u);
}

TEST_F(ErrorQueue, ThirtyTwoShowNoCount)
{
    // Exactly the capacity: nothing was left out, so there is no closing message and the total is
    // 32, not 33.
    for (int k = 0; k < 32; k++)
        handle_parse_ec(PE_TERM, "T");
    testing::internal::CaptureStdout();
    show_parse_errors();
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.find("more"), std::string::npos);
    EXPECT_EQ(total_errors, 32);
}

TEST_F(ErrorQueue, LongTextIsCut)
{
    std::string longest(200, 'x');
    handle_parse_ec(PE_LABEL, longest.c_str());
    handle_parse_ec(PE_LABEL, (longest + "y").c_str());
    EXPECT_EQ(parse_errors[0].text, longest);   // 200 characters stay whole
    EXPECT_EQ(parse_errors[1].text, longest + "...");
    testing::internal::CaptureStdout();
    show_parse_errors();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 0: Label error in " + longest + "\n" +
                  "prog.z80 line 0: Label error in " + longest + "...\n");
}

TEST_F(ErrorQueue, RecordsTheStatementLine)
{
    line_number = 4;
    cchar = 5;   // in the middle of physical line 5, after a '\'
    handle_parse_ec(PE_LABEL, "X");
    // The entry records 5 although line_number says 4, and showing it prints that 5 without moving
    // line_number.
    EXPECT_EQ(parse_errors[0].line, 5);
    testing::internal::CaptureStdout();
    show_parse_errors();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "prog.z80 line 5: Label error in X\n");
    EXPECT_EQ(line_number, 4);
}

TEST(ErrorQueueRun, ShownInPassTwoWithTheirLines)
{
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    // LATER is defined only after its use, and the unclosed (1+2 is accepted as 3; the other
    // faulty operands are UNDEF, 1), BAD and 5/0.
    dir.write("prog.z80", " ld a,UNDEF \\ ld b,(1+2\n"
                          " ld a,1)\n"
                          "#define BAD 1+\n"
                          " ld b,BAD\n"
                          " ld a,LATER \\ ld b,5/0\n"
                          "LATER nop\n");
    run_result run = run_assembler(dir, "prog.z80");
    EXPECT_EQ(run.status, 1);
    size_t pass2_start = run.console.find("Pass 2");
    ASSERT_NE(pass2_start, std::string::npos) << run.console;
    // Pass 1 has to stay silent, since LATER is still unknown there and is resolved by pass 2.
    EXPECT_EQ(run.console.substr(0, pass2_start).find("error in"), std::string::npos);
    std::string pass2 = run.console.substr(pass2_start);
    // The four messages are matched as one unbroken string, so an extra error between them, such
    // as one for LATER, fails the test.
    EXPECT_NE(pass2.find("prog.z80 line 1: Label error in UNDEF\n"
                         "prog.z80 line 2: Parenthesis error in 1)\n"
                         "prog.z80 line 4: Operator error in 1+\n"
                         "prog.z80 line 5: Operator error in 5/0\n"),
              std::string::npos)
        << run.console;
    // A failed expression gives -1, hence the FF operands. Six instructions of two bytes precede
    // LATER, which is therefore 0C.
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("3E FF 06 03 3E FF 06 FF 3E 0C 06 FF 00"));
}
