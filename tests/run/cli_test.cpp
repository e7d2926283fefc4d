#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Every option --help lists, one line each, by how its line begins.
static const char *const help_options[] = {
    "  -T ", "  -L ", "  -S ", "  -DNAME[=VALUE] ", "  -D ", "  -H ", "  -E ", "  -W ",
    "  -o FILE ", "  -I DIR ", "  --fill=XX ", "  --name=NAME ", "  --case-sensitive ",
    "  --version ", "  --help ",
};

// --help or -h first asks for the usage text and a line per option, with no table needed;
// anywhere else, or as -H, it is a file name or a flag as before.
TEST(CommandLine, HelpPrintsUsage)
{
    temp_dir dir;
    for (const char *args : {"--help", "-h"}) {
        SCOPED_TRACE(args);
        run_result run = run_program(dir.path, NO_TABLE, "", args, false);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console.substr(0, sizeof usage_text - 1), usage_text);
        std::string options = run.console.substr(sizeof usage_text - 1);
        EXPECT_EQ(options.compare(0, 9, "Options:\n"), 0);
        for (const char *option : help_options)
            EXPECT_NE(options.find(std::string("\n") + option), std::string::npos) << option;
        size_t lines = 0;
        for (char c : options)
            lines += c == '\n';
        EXPECT_EQ(lines, 1 + sizeof help_options / sizeof help_options[0]);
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

// A line whose length cannot hold its bytes is refused, so the labels after its statements
// agree with the binary.
TEST(TableLoading, LengthThatCannotHoldTheBytesIsRefused)
{
    temp_dir dir;
    dir.write("TASM80.TAB", "NOP \"\" 00 1 NOP 1\n"
                            "LD A,* 3E 0 NOP 1\n"
                            "NOP \"\" 00 1000 NOP 1\n"
                            "LD A,* 3E 2 NOP 1\n");
    dir.write("prog.z80", " ld a,$12\nafter: .dw after\n");
    run_result run = run_assembler(dir, "prog.z80");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console,
              clean_run("TASM80.TAB line 2: Length 0 of new instruction is outside 2 to 8 bytes\n"
                        "TASM80.TAB line 3: Length 1000 of new instruction is outside 1 to 8 "
                        "bytes\n"));
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("3E 12 02 00"));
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

// -DNAME and -DNAME=VALUE define before each pass, as #define would; a bare -D keeps its meaning.
static const struct {
    const char *args, *bytes;
} define_option_cases[] = {
    {"prog.z80 -DDEBUG", "01"},           // #define DEBUG: an item of nothing
    {"prog.z80 -DN=5", "02 05"},
    {"prog.z80 -dn=5 -DDEBUG=7", "01 07"},  // a lower-case -d, names in any case
    {"prog.z80 out.bin -DN=2+3", "02 05"},
    {"prog.z80", "02 03"},
};

TEST(CommandLine, DefineOption)
{
    for (const auto &c : define_option_cases) {
        SCOPED_TRACE(c.args);
        temp_dir dir;
        dir.write("TASM80.TAB", repo_table());
        dir.write("prog.z80", "#ifdef DEBUG\n .db 1,DEBUG\n#else\n .db 2\n#ifndef N\n"
                              "#define N 3\n#endif\n .db N\n#endif\n");
        run_result run = run_program(dir.path, "", "", c.args, true);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console, clean_run());
        EXPECT_EQ(run.errors, "");
        std::string output = strstr(c.args, "out.bin") ? "out.bin" : "prog.bin";
        EXPECT_EQ(dir.read(output), hex_bytes(c.bytes));
    }
}

// A define from the command line has a parameter list as #define gives one, and the bare -D
// beside it still treats the defines as labels in a run of pass 1 only.
TEST(CommandLine, DefineOptionBesideBareD)
{
    temp_dir dir;
    dir.write("TASM80.TAB", repo_table());
    dir.write("prog.z80", " .db TWICE(4)\n");
    run_result run = run_assembler(dir, "prog.z80 \"-DTWICE(X)=X*2\"");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("08"));
    temp_dir other;
    other.write("TASM80.TAB", repo_table());
    other.write("prog.z80", "");
    run = run_assembler(other, "prog.z80 -DSIZE=8 -D");
    EXPECT_EQ(other.read("prog.lab"), "KOVRA = $0001\nSIZE = $0008\n");
    EXPECT_FALSE(other.exists("prog.bin"));
}

// -I DIR and -IDIR: after the working directory and the including file's folder, each folder
// in order, for source, binary and bitmap includes alike; the case of a folder is kept.
TEST(CommandLine, IncludeFolders)
{
    temp_dir dir;
    dir.write("TASM80.TAB", repo_table());
    mkdir(dir.file("One").c_str(), 0755);
    mkdir(dir.file("two").c_str(), 0755);
    dir.write("One/a.inc", " .db 1\n");
    dir.write("two/a.inc", " .db 2\n");
    dir.write("two/b.inc", " .db 3\n");
    dir.write("two/data.bin", hex_bytes("AA BB"));
    dir.write("prog.z80", "#include \"a.inc\"\n#include b.inc\n#include \"data.bin\"\n");
    for (const char *args : {"prog.z80 -I One -I two", "prog.z80 -IOne -Itwo/"}) {
        SCOPED_TRACE(args);
        run_result run = run_assembler(dir, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console, clean_run());
        EXPECT_EQ(dir.read("prog.bin"), hex_bytes("01 03 AA BB"));
    }
    run_result run = run_assembler(dir, "prog.z80 -Itwo -IOne");
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("02 03 AA BB"));
    dir.write("b.inc", " .db 4\n");
    run = run_assembler(dir, "prog.z80 -I two -T");
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("02 04 AA BB"));
    EXPECT_TRUE(dir.exists("prog.lst"));   // "two" is the folder, not a flag
    run = run_assembler(dir, "prog.z80");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.console.find("prog.z80 line 1: Couldn't find file a.inc.\n"), std::string::npos);
}

TEST(CommandLine, VersionOption)
{
    temp_dir dir;
    run_result run = run_program(dir.path, NO_TABLE, "", "--version", false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, "tolvas 1.1\n" + std::string(banner));
}

// An argument no option takes is reported on standard error; the run and its standard output
// are those of the run without it. Options other parts of the program take are not reported
// (-Wall is -W, taken by its second character).
TEST(CommandLine, UnknownOptionsReported)
{
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    dir.write("prog.asm", " nop\n");
    run_result run = run_program(dir.path, "", "", "prog.asm -x --list -T -D= -Wall", true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, clean_run());
    EXPECT_EQ(run.errors, "Unknown option -x ignored.\nUnknown option --list ignored.\n"
                          "Unknown option -D= ignored.\n");
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("00"));
    EXPECT_TRUE(dir.exists("prog.lst"));
    run = run_program(dir.path, "", "", "prog.asm -W -o prog.hex -oprog.bin --fill=FF --name=X "
                      "--case-sensitive --version --HELP -I", true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, clean_run());
    EXPECT_EQ(run.errors, "Option -I lacks its value; ignored.\n");
}

// Written to a pipe the usage text keeps its code page 437 bytes, whatever the locale.
TEST(CommandLine, UsageBytesOutsideATerminal)
{
    temp_dir dir;
    run_result run = run_program(dir.path, "LC_ALL=C.UTF-8", "", "", false);
    EXPECT_EQ(run.console, usage_text);
}

// What the program prints to a terminal in the locale, started with no arguments; the
// terminal's line ends are put back to line feeds.
static std::string terminal_output(const char *locale)
{
    int terminal;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return "forkpty failed";
    if (child == 0) {
        setenv("LC_ALL", locale, 1);
        execl(ASSEMBLER_PATH, ASSEMBLER_PATH, (char *)nullptr);
        _exit(127);
    }
    std::string output;
    char chunk[256];
    ssize_t got;
    while ((got = read(terminal, chunk, sizeof chunk)) > 0)
        output.append(chunk, (size_t)got);
    close(terminal);
    waitpid(child, nullptr, 0);
    std::string lines;
    for (char c : output)
        if (c != '\r')
            lines += c;
    return lines;
}

// On a terminal whose locale is UTF-8 the usage text's box-drawing characters are UTF-8; on one
// whose locale is not, they are the code page 437 bytes as before.
TEST(CommandLine, UsageOnAUtf8Terminal)
{
    std::string utf8;
    for (const char *c = usage_text; *c; c++) {
        switch ((unsigned char)*c) {
        case 0xC6:
            utf8 += "\u255E";
            break;
        case 0xCD:
            utf8 += "\u2550";
            break;
        case 0xD4:
            utf8 += "\u2558";
            break;
        default:
            utf8 += *c;
        }
    }
    EXPECT_EQ(terminal_output("C.UTF-8"), utf8);
    EXPECT_EQ(terminal_output("C"), usage_text);
}
