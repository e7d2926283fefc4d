#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// A generated program of 10,000 lines (bench/gen_program.py 10000: every kind of instruction,
// labels used before and after they stand, equates, data, comments, a new .org every 3,000
// lines), with the binary, listing and label file the assembler made of it. Its bytes agree
// with GNU as and pasmo (bench/compare.sh checks that); here any change of output made for
// speed or structure shows as a failing test. bench/regen_generated.sh rebuilds the files.
static std::string generated(const std::string &name)
{
    return data_file("generated/" + name);
}

TEST(DeterminismRun, GeneratedProgramGivesStoredOutputs)
{
    temp_dir dir;
    dir.write("TASM80.TAB", repo_table());
    dir.write("prog.z80", generated("prog.z80"));
    run_result listed = run_assembler(dir, "prog.z80 -T");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.console, two_pass_console("", ""));
    EXPECT_TRUE(dir.read("prog.bin") == generated("prog.bin"));
    EXPECT_EQ(first_differing_line(dir.read("prog.lst"), generated("prog.lst")), "");

    run_result labels = run_assembler(dir, "prog.z80 -L");
    EXPECT_EQ(labels.status, 0);
    EXPECT_EQ(first_differing_line(dir.read("prog.lab"), generated("prog.lab")), "");
}
