#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Offset of the first byte in which the two images differ, or -1 when they are equal.
static long first_difference(const std::string &a, const std::string &b)
{
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; i++)
        if (a[i] != b[i])
            return (long)i;
    return a.size() == b.size() ? -1 : (long)common;
}

// Whole programs in the styles people write for this assembler, under tests/data/programs.
// Each <name>.bin was made by a second, independent Z80 assembler from a hand translation of
// <name>.z80, so the images are evidence of their own and not a copy of this program's output.
static const struct {
    const char *name;
    std::vector<const char *> includes;   // further files the program reads
    const char *printed;                  // what pass 2 prints on the console
} program_cases[] = {
    // TI-83 Plus: ROM calls through a define with a parameter, equates in a CR LF include
    {"ti_dodge", {"ti83plus.inc"}, ""},
    // ZX Spectrum: IX records, IY system variables, a jump table, jr at +127 and -128
    {"zx_bounce", {}, ""},
    // single-board monitor: vectors, mode 2 interrupts, reusable labels, code moved to RAM
    {"sbc_monitor", {}, ""},
    // MSX cartridge: macros, build switches and sizes on the console
    {"msx_tiles", {}, "Code and data: 318 bytes, free: 7874\nBuilt for MSX1, version 3\n"},
    // CP/M BIOS and monitor as public sources write them: labels without colons, EQU, DEFB and
    // dotless directives, character constants such as ';', a ZX81 character file in UTF-8
    {"cpm_bios", {"zx81chars.asm"}, ""},
    // ZX81 ROM style: #END, restarts as 0x38 on .align boundaries, DEFB and DEFW defines with
    // comments, used in column 1 and indented, "label: equ" through a define, decimal D numbers
    {"zx81_monitor", {}, ""},
};

TEST(ProgramRun, AssemblesWholePrograms)
{
    for (const auto &c : program_cases) {
        std::string name = c.name;
        SCOPED_TRACE(name);
        temp_dir dir;
        dir.write("TASM80.TAB", repo_table());
        dir.write(name + ".z80", data_file("programs/" + name + ".z80"));
        for (const char *include : c.includes)
            dir.write(include, data_file(std::string("programs/") + include));
        run_result run = run_assembler(dir, name + ".z80");
        std::string image = dir.read(name + ".bin");
        std::string expected = data_file("programs/" + name + ".bin");
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(first_difference(image, expected), -1)
            << "first differing offset; " << image.size() << " bytes written, "
            << expected.size() << " expected";
        EXPECT_EQ(run.console, two_pass_console("", c.printed));
        EXPECT_EQ(run.status, 0);
    }
}
