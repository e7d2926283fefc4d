/*
 * Runs the assembler with -e or -E, which sends messages to standard error in the form "file:line:
 * error: text" and leaves only the banner and pass lines on the console. One test compares such a
 * run with a plain run of the same source; the other covers messages about the table and about
 * files that cannot be opened.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

static const char *const banner = BANNER;
// The whole console of a run that gets through both passes, whatever errors it met.
static const std::string clean_console =
    std::string(banner) + "Pass 1 ...\nDone.\nPass 2 ...\nDone.\n";

// Errors met in both passes, one in pass 2 only, one without a line, and errors in an included
// file: each printed once, in the order first met, on standard error only.
TEST(EditorMessages, EachMessageOnceOnStandardError)
{
    temp_dir dir;
    mkdir(dir.file("lib").c_str(), 0755);
    dir.write("lib/part.inc", " ld a,zz\n bogus\n");
    std::string source = " nop\n"
                         " bogus 1\n"
                         " ld a,undefined\n"
                         "#include \"missing.inc\"\n"
                         "#include \"lib/part.inc\"\n"
                         " bogus 1\n";
    // The plain run serves as the reference. Its listing must be read now, because the next run
    // writes prog.lst again.
    std::string plain_binary = assemble_source(dir, source, "-T");
    std::string plain_listing = dir.read("prog.lst");

    run_result run = run_program(dir.path, "", "", "prog.z80 -T -e", true);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, clean_console);
    EXPECT_EQ(run.errors, "prog.z80:2: error: Assembly command bogus not found.\n"
                          "prog.z80:4: error: Couldn't find file missing.inc.\n"
                          "lib/part.inc:2: error: Assembly command bogus not found.\n"
                          "prog.z80:6: error: Assembly command bogus not found.\n"
                          "prog.z80:3: error: Label error in UNDEFINED\n"
                          "lib/part.inc:1: error: Label error in ZZ\n");
    EXPECT_EQ(dir.read("prog.bin"), plain_binary);
    EXPECT_EQ(dir.read("prog.lst"), plain_listing);
}

// The table's messages and those printed before any pass take the form too.
TEST(EditorMessages, MessagesOutsideTheSource)
{
    // A null table means no table file is written. A null console means both passes run; an empty
    // one means the run ends after the banner.
    static const struct {
        const char *name, *settings, *table, *args, *console, *errors;
    } cases[] = {
        {"TableLine", "", "NOP \"\" 00 1 NOP 1\nHALT\n", "prog.z80 -E", nullptr,
         "TASM80.TAB:2: error: Missing data at opcode step of new instruction\n"},
        {"NoTable", NO_TABLE, nullptr, "prog.z80 -E", "",
         "tolvas: error: Unable to located TASM80.TAB.\n"},
        {"NoInput", "", "", "none.z80 -E", "", "tolvas: error: Couldn't open input file.\n"},
        {"NoOutput", "", "", "prog.z80 nodir/out.bin -E", "",
         "tolvas: error: Failed to open output file \"nodir/out.bin\".\n"},
        {"NoListing", "", "", "prog.z80 -E -T", "",
         "tolvas: error: Failed to open listing file \"prog.lst\".\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        if (c.table)
            dir.write("TASM80.TAB", c.table);
        dir.write("prog.z80", "");
        // A directory named prog.lst makes opening the listing fail, which matters only to the row
        // with -T.
        mkdir(dir.file("prog.lst").c_str(), 0755);
        run_result run = run_program(dir.path, c.settings, "", c.args, true);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, c.console ? banner + std::string(c.console) : clean_console);
        EXPECT_EQ(run.errors, c.errors);
    }
}
