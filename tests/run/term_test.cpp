#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// A number with a character outside its notation is reported in pass 2 under its line, and its
// operand takes the value -1 as after any other expression error; the other lines are unchanged.
TEST(NumberRun, MalformedNumbersReported)
{
    temp_dir dir;
    run_result run;
    std::string bytes = assemble_small(dir,
                                       " ld a,0x1F\n"
                                       " ld b,12a\n"
                                       " .db 0X10,1O,$1G \\ ld a,%102\n"
                                       " ld hl,0x\n"
                                       " ld a,0FFh+101b-%101+$1F-12\n",
                                       "", &run);
    EXPECT_EQ(bytes, hex_bytes("3E 1F 06 FF 10 FF FF 3E FF 21 FF FF 3E 12"));
    EXPECT_EQ(run.console, two_pass_console("", "prog.asm line 2: Term error in 12A\n"
                                                "prog.asm line 3: Term error in 1O\n"
                                                "prog.asm line 3: Term error in $1G \n"
                                                "prog.asm line 3: Term error in %102\n"
                                                "prog.asm line 4: Term error in 0X\n"
                                                "prog.asm line 5: Warning: Value 274 does not "
                                                "fit in a byte; $12 written.\n"));
    EXPECT_EQ(run.status, 1);
}

// A name can be as long as the tables look at and still be used in an expression; a longer one
// is reported where it is made, once for a label (pass 1), in each pass for a define.
TEST(NameRun, LongNamesUsableInExpressions)
{
    std::string label(200, 'q'), longest(MAX_NAME_LENGTH, 'd'), too_long(MAX_NAME_LENGTH + 1, 'x');
    temp_dir dir;
    run_result run;
    std::string bytes = assemble_small(dir,
                                       label + " = 5\n .db " + label + "+1\n#define " + longest +
                                           " 7\n .db " + longest + ",-" + longest + "\n",
                                       "", &run);
    EXPECT_EQ(bytes, hex_bytes("06 07 F9"));
    EXPECT_EQ(run.console, two_pass_console("", ""));
    EXPECT_EQ(run.status, 0);
    std::string upper(MAX_NAME_LENGTH + 1, 'X');
    assemble_small(dir, too_long + " = 1\n#define " + too_long + "\n", "", &run);
    std::string label_message = "prog.asm line 1: Label name " + upper +
                                " is longer than 256 characters.\n";
    std::string define_message = "prog.asm line 2: Define name " + upper +
                                 " is longer than 256 characters.\n";
    EXPECT_EQ(run.console, two_pass_console(label_message + define_message, define_message));
    EXPECT_EQ(run.status, 1);
}
