#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// Assembles prog.z80 with the small table and returns the binary; messages gets the console
// lines that name the source, status the exit status.
static std::string assemble(const std::string &source, std::string *messages, int *status)
{
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    dir.write("prog.z80", source);
    run_result run = run_assembler(dir, "prog.z80");
    std::string kept, line;
    for (char c : run.console) {
        line.push_back(c);
        if (c != '\n')
            continue;
        if (line.compare(0, 9, "prog.z80 ") == 0)
            kept += line;
        line.clear();
    }
    *messages = kept;
    *status = run.status;
    return dir.read("prog.bin");
}

// The messages are those of both passes, in order.
static const struct { const char *name; std::string source; const char *bytes, *messages; }
    reader_cases[] = {
    {"LoneCarriageReturnsEndLines", " nop\r ld b,x\r nop", "00 06 FF 00",
     "prog.z80 line 2: Label error in X\n"},
    {"CrLfAndComments", " ld a,1 ; one\r\n ld b,y ; two\r\n nop\r\n", "3E 01 06 FF 00",
     "prog.z80 line 2: Label error in Y\n"},
    {"CommentEndedByLoneCarriageReturn", " nop ; c\r ld b,z\r", "00 06 FF",
     "prog.z80 line 2: Label error in Z\n"},
    {"ByteFFIsACharacter", " .db \"a\xFF" "b\",'\xFF'\n .db 2\n", "61 FF 62 FF 02", ""},
    {"HashThenQuote", " .db \"#\",1 ; note\n .db 2\n", "23 01 02", ""},
    {"HashAtLineEnd", "#\n .db 2\n", "02", "prog.z80 line 1: Invalid pre-operation #.\n"},
    // the error of the first statement names the line it stands on, not the one before
    {"StatementBeforeBackslash", " nop\n ld a,w \\ nop \\ ld b,v\n", "00 3E FF 00 06 FF",
     "prog.z80 line 2: Label error in W\nprog.z80 line 2: Label error in V\n"},
    {"BackslashAtTheEnd", " nop \\", "00", ""},
    {"SemicolonConstantIsACharacter", " .db ';' ; note\n", "3B", ""},
    {"DefineKeepsItsStatements", "#DeFiNe TWO ld a,1 \\ ld b,2 ; c\n TWO\n", "3E 01 06 02", ""},
    {"EmptyFile", "", "", ""},
};

TEST(ReaderRun, SplitsAndNumbersLines)
{
    for (const auto &c : reader_cases) {
        SCOPED_TRACE(c.name);
        std::string messages;
        int status;
        EXPECT_EQ(assemble(c.source, &messages, &status), hex_bytes(c.bytes));
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(status, *c.messages ? 1 : 0);
    }
}

// Physical and logical lines of any length: a long statement list and a long comment.
TEST(ReaderRun, LongLinesAssembleWhole)
{
    std::string source = " .db 1";
    for (int i = 0; i < 20000; i++)
        source += ",2";
    source += " ; " + std::string(50000, 'c') + "\n";
    for (int i = 0; i < 5000; i++)
        source += " nop \\";
    source += "\n";
    std::string messages;
    int status;
    std::string bytes = assemble(source, &messages, &status);
    EXPECT_EQ(bytes, "\x01" + std::string(20000, '\x02') + std::string(5000, '\0'));
    EXPECT_EQ(messages, "");
    EXPECT_EQ(status, 0);
}

// Bytes of every value, quotes, backslashes and line ends in a jumble end the run normally.
TEST(ReaderRun, JunkEndsTheRunNormally)
{
    std::string source;
    uint32_t state = 12345;
    for (int i = 0; i < 20000; i++) {
        state = state * 1103515245u + 12345u;
        source.push_back((char)(state >> 16));
    }
    source += "\"\\';#def\r\\";
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    dir.write("prog.z80", source);
    run_result run = run_assembler(dir, "prog.z80 -T");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console.compare(run.console.size() - 6, 6, "Done.\n"), 0);
    EXPECT_TRUE(dir.exists("prog.lst"));
}
