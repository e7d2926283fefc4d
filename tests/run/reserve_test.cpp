#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>

// .DS reserves bytes: zeros in the flat binary where more bytes of the segment follow them, so
// that every later byte keeps its offset; nothing at a segment's end; never a HEX record.

// A CP/M program with a buffer between two tables, written so that pasmo reads it as it stands.
static const char cpm_program[] = "        org 100h\n"
                                  "start:  ld hl,table1\n"
                                  "        ld de,buf\n"
                                  "        ld bc,4\n"
                                  "        ldir\n"
                                  "        ld a,(table2)\n"
                                  "        ret\n"
                                  "table1: db 1,2,3,4\n"
                                  "buf:    ds 40\n"
                                  "table2: db 5,6,7\n"
                                  "        dw table2\n";

static std::string cpm_image()
{
    return hex_bytes("21 0F 01 11 13 01 01 04 00 ED B0 3A 3B 01 C9 01 02 03 04") +
           std::string(40, '\0') + hex_bytes("05 06 07 3B 01");
}

// The records of the code and the second table; the buffer between them has none.
static const char cpm_hex[] = ":10010000210F01111301010400EDB03A3B01C901B7\n"
                              ":03011000020304E3\n"
                              ":05013B000506073B0171\n"
                              ":00000001FF\n";

TEST(ReserveRun, BufferBetweenTablesKeepsTheOffsets)
{
    temp_dir dir;
    run_result run;
    EXPECT_EQ(assemble_source(dir, cpm_program, "-H", &run), cpm_image());
    EXPECT_EQ(run.console, two_pass_console("", ""));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("prog.hex"), cpm_hex);
}

// pasmo lays the same source out from its lowest address to its highest.
TEST(ReserveRun, BinaryIsPasmosImage)
{
    if (std::system("command -v pasmo > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "pasmo is not installed";
    temp_dir dir;
    dir.write("cpm.asm", cpm_program);
    std::string command = "cd '" + dir.path + "' && pasmo --bin cpm.asm cpm.com > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(assemble_source(dir, cpm_program), dir.read("cpm.com"));
}

// Variables after the code, and space reserved before an .org, write nothing; space right
// after an .org that bytes follow is zeros, as anywhere else in the segment.
TEST(ReserveRun, ReservedAtTheEndIsNotWritten)
{
    static const struct {
        const char *name, *source, *bytes;
    } cases[] = {
        {"VariablesAfterTheCode", "", ""},
        {"BeforeAnOrg", " org 100h\n db 1\n ds 3\n org 200h\n db 2\n ds 4\n", "01 02"},
        {"RightAfterAnOrg", " org 100h\n ds 2\n db 1\n", "00 00 01"},
        {"AtTheStart", " ds 2\n db 1\n", "00 00 01"},
        {"MovedBack", " db 1\n ds 3\n ds -2\n db 2\n", "01 02"},
        {"FilledIsWritten", " db 1\n ds 2,$EE\n ds 1\n", "01 EE EE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result run;
        if (!*c.source) {
            std::string source = std::string(cpm_program) + "vars:   ds 8\ncount:  ds 2\n";
            EXPECT_EQ(assemble_source(dir, source, "-H", &run), cpm_image());
            EXPECT_EQ(dir.read("prog.hex"), cpm_hex);
        } else {
            EXPECT_EQ(assemble_source(dir, c.source, "", &run), hex_bytes(c.bytes));
        }
        EXPECT_EQ(run.console, two_pass_console("", ""));
    }
}

// More reserved space than an image can span is no offset to keep: the later bytes follow
// directly, as before, and a warning says so.
TEST(ReserveRun, HugeReservationStaysAGap)
{
    temp_dir dir;
    run_result run;
    const char source[] = " db 1\n ds 20000000\n db 2\n";
    EXPECT_EQ(assemble_source(dir, source, "", &run), hex_bytes("01 02"));
    EXPECT_EQ(run.console,
              two_pass_console("", "prog.z80 line 3: Warning: Reserved space of 20000000 bytes is "
                                   "larger than 16777216; not written as zeros.\n"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(assemble_source(dir, source, "-W", &run), hex_bytes("01 02"));
    EXPECT_EQ(run.console, two_pass_console("", ""));
}
