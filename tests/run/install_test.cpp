#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

static const std::string clean_console = two_pass_console("", "");

static bool file_exists(const std::string &name)
{
    return access(name.c_str(), F_OK) == 0;
}

// One test installs, so that parallel runs never share the build folder's install manifest.
// The installed program is run from a folder without a table, with the variable unset.
TEST(Install, InstalledProgramFindsItsTable)
{
    temp_dir prefix;
    std::string install = "cmake --install '" BUILD_DIR "' --prefix '" + prefix.path +
                          "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0);
    std::string program = prefix.file("bin/tolvas");
    ASSERT_TRUE(file_exists(program));
    EXPECT_EQ(prefix.read("share/tolvas/TASM80.TAB"), repo_table());
    // the manual page and the manual are installed when the source tree holds them
    static const struct { const char *source, *installed; } documents[] = {
        {"docs/tolvas.1", "share/man/man1/tolvas.1"},
        {"docs/manual.md", "share/doc/tolvas/manual.md"},
    };
    for (const auto &d : documents) {
        SCOPED_TRACE(d.installed);
        std::string source = std::string(SOURCE_DIR "/") + d.source;
        EXPECT_EQ(file_exists(prefix.file(d.installed)), file_exists(source));
        if (file_exists(source)) {
            EXPECT_EQ(prefix.read(d.installed), read_whole_file(source));
        }
    }

    temp_dir work;
    work.write("prog.z80", " ld a,5\n nop\n");
    run_result run = run_program(work.path, "env -u TOLVAS_TABLE", program, "prog.z80", false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, clean_console);
    EXPECT_EQ(work.read("prog.bin"), hex_bytes("3E 05 00"));
    EXPECT_FALSE(work.exists("TASM80.TAB"));

    // the variable comes before the installed table; naming nothing, it is passed over
    work.write("other.tab", "NOP \"\" 22 1 NOP 1\nLD A,* 33 2 NOP 1\n");
    run = run_program(work.path, "TOLVAS_TABLE=other.tab", program, "prog.z80", false);
    EXPECT_EQ(run.console, clean_console);
    EXPECT_EQ(work.read("prog.bin"), hex_bytes("33 05 22"));
    run = run_program(work.path, NO_TABLE, program, "prog.z80", false);
    EXPECT_EQ(run.console, clean_console);
    EXPECT_EQ(work.read("prog.bin"), hex_bytes("3E 05 00"));

    // messages about the installed table's lines name it by its full path
    prefix.write("share/tolvas/TASM80.TAB", "NOP \"\" 00 1 NOP 1\nLD\nLD A,* 3E 2 NOP 1\n");
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(prefix.file("share/tolvas/TASM80.TAB").c_str(), resolved), nullptr);
    run = run_program(work.path, NO_TABLE, program, "prog.z80", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, "Tolvern's Assembler, June 2006\n" + std::string(resolved) +
                               " line 2: Missing data at opcode step of new instruction\n"
                               "Pass 1 ...\nDone.\nPass 2 ...\nDone.\n");

    // the working directory's table wins over both
    work.write("TASM80.TAB", "NOP \"\" 11 1 NOP 1\nLD A,* 44 2 NOP 1\n");
    run = run_program(work.path, "TOLVAS_TABLE=other.tab", program, "prog.z80", false);
    EXPECT_EQ(run.console, clean_console);
    EXPECT_EQ(work.read("prog.bin"), hex_bytes("44 05 11"));
}
