#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *const banner = BANNER;

// Writes the table and an empty source at the given path (its folder made first) and runs.
static run_result run_with(const temp_dir &dir, const std::string &args,
                           const std::string &source_name = "prog.z80",
                           const std::string &table = small_table())
{
    dir.write("TASM80.TAB", table);
    size_t slash = source_name.rfind('/');
    if (slash != std::string::npos)
        mkdir(dir.file(source_name.substr(0, slash)).c_str(), 0755);
    dir.write(source_name, "");
    return run_assembler(dir, args);
}

// The console of a clean two-pass run, with what is printed before the passes.
static std::string clean_run(const std::string &before = "")
{
    return std::string(banner) + before + "Pass 1 ...\nDone.\nPass 2 ...\nDone.\n";
}

static const char usage_text[] =
    "Tolvern's assembler.  assembler <input file> [output file] [flags]\n"
    "  \xD4\xCD\xCD [flags] : -T -L -D\n"
    "\t\xC6\xCD\xCD -T : Generate Table (listing) file.\n"
    "\t\xC6\xCD\xCD -L : Generate Label file.\n"
    "\t\xC6\xCD\xCD -S : Generate code Statistics file.\n"
    "\t\xD4\xCD\xCD -D : Generate label file from Defines.\n"
    "June 2006, Version 1.1\n";

TEST(CommandLine, UsageTextWithoutArguments)
{
    temp_dir dir;
    run_result run = run_assembler(dir, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, usage_text);
}

// --help or -h alone asks for the usage text, with no table needed; anywhere else, or as -H,
// it is a file name or a flag as before.
TEST(CommandLine, HelpPrintsUsage)
{
    temp_dir dir;
    for (const char *args : {"--help", "-h"}) {
        SCOPED_TRACE(args);
        run_result run = run_program(dir.path, NO_TABLE, "", args, false);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console, usage_text);
    }
    dir.write("TASM80.TAB", small_table());
    run_result run = run_assembler(dir, "-H");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, std::string(banner) + "Couldn't open input file.\n");
    dir.write("prog.z80", " nop\n");
    run = run_assembler(dir, "prog.z80 --help");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, clean_run());
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("00"));
}

TEST(CommandLine, CleanRunExitsZero)
{
    temp_dir dir;
    run_result run = run_with(dir, "prog.z80");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, clean_run());
    EXPECT_TRUE(dir.exists("prog.bin"));
    EXPECT_EQ(dir.read("prog.bin"), "");
}

TEST(CommandLine, MissingTable)
{
    temp_dir dir;
    dir.write("prog.z80", " nop\n");
    run_result run = run_program(dir.path, NO_TABLE, "", "prog.z80", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, std::string(banner) + "Unable to located TASM80.TAB.\n");
    EXPECT_FALSE(dir.exists("prog.bin"));
}

TEST(CommandLine, MissingInput)
{
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    run_result run = run_assembler(dir, "prog.z80 -T");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, std::string(banner) + "Couldn't open input file.\n");
    EXPECT_FALSE(dir.exists("prog.bin"));
    EXPECT_FALSE(dir.exists("prog.lst"));
}

TEST(CommandLine, OutputCannotBeCreated)
{
    temp_dir dir;
    run_result run = run_with(dir, "prog.z80 nodir/out.bin -T");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, std::string(banner) + "Failed to open output file \"nodir/out.bin\".");
    EXPECT_FALSE(dir.exists("prog.lst"));
}

// A folder standing where a report file should go keeps it from being created; the run says so
// and fails.
static const struct {
    const char *blocked, *args, *console;
} blocked_cases[] = {
    {"prog.lst", "prog.z80 -T", "Failed to open listing file \"prog.lst\".\n"},
    {"prog.lab", "prog.z80 -L", "Failed to open label file \"prog.lab\".\n"},
    {"prog.lab", "prog.z80 -D",
     "Treating defines as labels.\nFailed to open label file \"prog.lab\".\n"},
    {"stats.txt", "prog.z80 -S",
     "Pass 1 ...\nDone.\nPass 2 ...\nDone.\nFailed to open statistics file \"stats.txt\".\n"},
};

TEST(CommandLine, ReportFileCannotBeCreated)
{
    for (const auto &c : blocked_cases) {
        SCOPED_TRACE(c.args);
        temp_dir dir;
        mkdir(dir.file(c.blocked).c_str(), 0755);
        run_result run = run_with(dir, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, banner + std::string(c.console));
    }
}

// The working directory's table comes first; without one, the file the variable names is used,
// and its messages name it by that path.
TEST(CommandLine, TableSearchOrder)
{
    temp_dir dir, elsewhere;
    elsewhere.write("other.tab", "NOP \"\" 22 1 NOP 1\nHALT\n");
    std::string variable = "TOLVAS_TABLE='" + elsewhere.file("other.tab") + "'";
    dir.write("prog.z80", " nop\n");
    dir.write("TASM80.TAB", "NOP \"\" 11 1 NOP 1\n");
    run_result run = run_program(dir.path, variable, "", "prog.z80", false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, clean_run());
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("11"));

    unlink(dir.file("TASM80.TAB").c_str());
    run = run_program(dir.path, variable, "", "prog.z80", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, clean_run(elsewhere.file("other.tab") +
                                     " line 2: Missing data at opcode step of new instruction\n"));
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("22"));
}

// A folder can be opened on some systems but never read; it counts as a file that is missing.
TEST(CommandLine, FolderInsteadOfFile)
{
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    mkdir(dir.file("src.d").c_str(), 0755);
    run_result run = run_assembler(dir, "src.d");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, std::string(banner) + "Couldn't open input file.\n");
    EXPECT_FALSE(dir.exists("src.bin"));

    temp_dir other;
    mkdir(other.file("TASM80.TAB").c_str(), 0755);
    other.write("prog.z80", " nop\n");
    run = run_program(other.path, NO_TABLE, "", "prog.z80", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, std::string(banner) + "Unable to located TASM80.TAB.\n");
    EXPECT_FALSE(other.exists("prog.bin"));
}

// An output named like the source is refused before anything is created, so the source survives.
TEST(CommandLine, OutputNeverOverwritesTheSource)
{
    static const struct { const char *source, *args, *name; } cases[] = {
        {"prog.z80", "prog.z80 prog.z80", "prog.z80"},
        {"prog.lst", "prog.lst -T", "prog.lst"},
        {"prog.lab", "prog.lab -L", "prog.lab"},
        {"prog.lab", "prog.lab out.bin -d", "prog.lab"},
        {"prog.hex", "prog.hex -H", "prog.hex"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        temp_dir dir;
        dir.write("TASM80.TAB", small_table());
        dir.write(c.source, " nop\n");
        run_result run = run_assembler(dir, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.console.find(std::string("Output file \"") + c.name +
                                   "\" would overwrite the input file.\n"),
                  std::string::npos)
            << run.console;
        EXPECT_EQ(run.console.find("Pass 1"), std::string::npos);
        EXPECT_EQ(dir.read(c.source), " nop\n");
    }
}

// Which files a run makes, by source name and arguments.
static const struct {
    const char *source, *args;
    std::vector<std::string> made, not_made;
} name_cases[] = {
    {"prog.z80", "prog.z80", {"prog.bin"}, {"prog.lst", "prog.lab", "stats.txt"}},
    {"prog.z80", "prog.z80 out.bin -t", {"out.bin", "prog.lst"}, {"prog.bin"}},
    {"prog.z80", "prog.z80 -T", {"prog.bin", "prog.lst"}, {"-T"}},
    {"prog.z80", "prog.z80 out.bin xT", {"out.bin", "prog.lst"}, {"prog.bin"}},
    {"prog.z80", "prog.z80 xT", {"xT"}, {"prog.bin", "prog.lst"}},   // the output name
    {"prog.z80", "prog.z80 -X -Tx", {"prog.bin", "prog.lst"}, {"prog.lab", "stats.txt"}},
    {"prog.z80", "prog.z80 -s", {"prog.bin", "stats.txt"}, {"prog.lst"}},
    {"prog.z80", "prog.z80 -L -T", {"prog.lab"}, {"prog.bin", "prog.lst"}},
    {"prog.z80", "prog.z80 out.bin -d", {"prog.lab"}, {"out.bin", "prog.bin"}},
    {"my.prog.z80", "my.prog.z80 -T", {"my.bin", "my.lst"}, {"my.prog.bin"}},
    {"prog", "prog -L", {"proglab"}, {"progbin"}},
    {"prog", "prog", {"progbin"}, {}},
    {"prog.z80", "./prog.z80", {"prog.bin"}, {}},
    {"src.v2/prog.z80", "src.v2/prog.z80 -T", {"src.v2/prog.bin", "src.v2/prog.lst"},
     {"src.bin"}},
    {"src.v2/prog", "src.v2/prog", {"src.v2/progbin"}, {"src.bin"}},
};

TEST(CommandLine, OutputNamesAndFlags)
{
    for (const auto &c : name_cases) {
        SCOPED_TRACE(c.args);
        temp_dir dir;
        run_result run = run_with(dir, c.args, c.source);
        EXPECT_EQ(run.status, 0);
        for (const std::string &name : c.made)
            EXPECT_TRUE(dir.exists(name)) << name;
        for (const std::string &name : c.not_made)
            EXPECT_FALSE(dir.exists(name)) << name;
    }
}

TEST(CommandLine, ListingStartsWithHeader)
{
    temp_dir dir;
    run_with(dir, "prog.z80 -T");
    std::string listing = dir.read("prog.lst");
    EXPECT_EQ(listing.substr(0, 44), "Table file generated by Tolvern's Assembler\n");
}

TEST(CommandLine, LabelsOnlyRunsOnePass)
{
    temp_dir dir;
    run_result run = run_with(dir, "prog.z80 -l");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, std::string(banner) + "Pass 1 ...\nDone.\n");
    EXPECT_EQ(dir.read("prog.lab"), "");
}

TEST(CommandLine, DefinesAsLabelsAnnouncedBeforePasses)
{
    temp_dir dir;
    run_result run = run_with(dir, "prog.z80 -D");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, std::string(banner) +
                               "Treating defines as labels.\nPass 1 ...\nDone.\n"
                               "#define KOVRA \nValue: 0001\n");
    EXPECT_EQ(dir.read("prog.lab"), "KOVRA = $0001\n");
}

TEST(CommandLine, DefinesThenLabels)
{
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    dir.write("prog.z80",
              "#define TWO 2\n#define BAD NOWHERE+1\n#define FLAG\nstart: nop\nend:\n");
    run_result run = run_assembler(dir, "prog.z80 -L -D");
    EXPECT_EQ(run.status, 0);   // a define that does not evaluate is only reported
    EXPECT_NE(run.console.find("Had trouble with \"BAD\".\n"), std::string::npos);
    EXPECT_NE(run.console.find("#define FLAG  \nValue: 0001\n"), std::string::npos);
    EXPECT_EQ(dir.read("prog.lab"), "FLAG = $0001\nKOVRA = $0001\nTWO = $0002\n"
                                    "END = $0001\nSTART = $0000\n");
}

// Defines print upper-case digits and labels lower-case ones, at least four, a negative value
// as its eight-digit two's complement.
TEST(CommandLine, LabelFileNumberFormats)
{
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    dir.write("prog.z80", "#define HEX $abc\n#define NEG -2\n#define WIDE $12345\n"
                          "low .equ $abc\nneg .equ -1\nwide .equ $12345\n");
    run_result run = run_assembler(dir, "prog.z80 -D -L");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, std::string(banner) +
                               "Treating defines as labels.\nPass 1 ...\nDone.\n"
                               "#define HEX $ABC\nValue: 0ABC\n"
                               "#define KOVRA \nValue: 0001\n"
                               "#define NEG -2\nValue: FFFFFFFE\n"
                               "#define WIDE $12345\nValue: 12345\n");
    EXPECT_EQ(dir.read("prog.lab"), "HEX = $0ABC\nKOVRA = $0001\nNEG = $FFFFFFFE\n"
                                    "WIDE = $12345\nLOW = $0abc\nNEG = $ffffffff\n"
                                    "WIDE = $12345\n");
}

// Table lines that are no instructions are passed over; the rest form groups in the order
// their mnemonics first appear.
TEST(TableLoading, GroupsInFirstAppearanceOrder)
{
    temp_dir dir;
    run_result run = run_with(dir, "prog.z80 -S", "prog.z80",
                              "; Z80 subset\n"
                              "NOP \"\" 00 1 NOP 1\n"
                              "ld b,* 06 2 NOP 1\n"
                              "  LD A,* 3E 2 NOP 1\n"
                              ".LD C,* 0E 2\n"
                              "\xC4X * 00 1\n"
                              "\n"
                              "IM 0 46ED 2 NOP 1\n"
                              "JP * C3 3 NOP 2\n"
                              "LD B,* 06 2 NOP 1\n"
                              "HALT \"\" 76 1 \\ EI \"\" FB 1\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, clean_run());
    EXPECT_EQ(dir.read("stats.txt"),
              "****** NOP group *******\n"
              "****** LD group *******\n"
              "****** IM group *******\n"
              "****** HALT group *******\n"
              "****** EI group *******\n");
}

TEST(TableLoading, MessagesNameTheTableLine)
{
    temp_dir dir;
    run_result run = run_with(dir, "prog.z80", "prog.z80",
                              "NOP \"\" 00 1 NOP 1\n"
                              "NOP\n"
                              "LD A,* 3E 2 NOP 1 \\ LD\n"
                              "HALT \"\"\n"
                              "; a comment\n"
                              "HALT \"\" 76\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console,
              clean_run("TASM80.TAB line 2: Missing data at opcode step of new instruction\n"
                          "TASM80.TAB line 3: Missing data at opcode step of new instruction\n"
                          "TASM80.TAB line 4: Missing data at nbytes step of new instruction\n"
                          "TASM80.TAB line 6: Missing data at rule step of new instruction\n"));
}

TEST(TableLoading, ExpressionErrorsStayWithTheTable)
{
    temp_dir dir;
    dir.write("TASM80.TAB", "NOP \"\" 00 1 NOP 1\nLD A,* 3E 2 NOP 1)\n");
    dir.write("prog.z80", " nop\n");
    run_result run = run_assembler(dir, "prog.z80");
    EXPECT_EQ(run.status, 1);
    std::string expected = "TASM80.TAB line 2: Parenthesis error in 1)\n";
    EXPECT_EQ(run.console, clean_run(expected));
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("00"));
}
