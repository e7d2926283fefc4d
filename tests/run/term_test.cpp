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
                                                "prog.asm line 4: Term error in 0X\n"));
    EXPECT_EQ(run.status, 1);
}
