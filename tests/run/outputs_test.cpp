#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

// Whole runs on what the outputs do to the files around them: no output lands on a file the run
// reads, an output is complete or its older file stays, and the image and message limits.

namespace {

// Every file of the folder, by name, with its contents (a link's as the name it leads to).
std::map<std::string, std::string> folder_files(const temp_dir &dir)
{
    std::map<std::string, std::string> files;
    DIR *folder = opendir(dir.path.c_str());
    while (dirent *entry = folder ? readdir(folder) : nullptr) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        char target[4096];
        ssize_t length = readlink(dir.file(name).c_str(), target, sizeof target);
        files[name] = length >= 0 ? "-> " + std::string(target, (size_t)length) : dir.read(name);
    }
    if (folder)
        closedir(folder);
    return files;
}

mode_t file_mode(const std::string &name)
{
    struct stat info {};
    stat(name.c_str(), &info);
    return info.st_mode & 07777;
}

int count_of(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

}  // namespace

// An output that is the input, the table or another output under another name is refused
// before anything is written: every file stays as it was.
TEST(OutputsRun, ClashesAreRefusedBeforeAnythingIsWritten)
{
    struct clash_case {
        const char *source;              // the main source's name
        std::string args;                // after the table and the sources are written
        std::string message;             // "@" stands for the folder's path
    };
    const clash_case cases[] = {
        {"x.z80", "x.z80 ./x.z80", "Output file \"./x.z80\" would overwrite the input file."},
        {"x.z80", "x.z80 @/x.z80", "Output file \"@/x.z80\" would overwrite the input file."},
        {"x.z80", "x.z80 sub/../x.z80",
         "Output file \"sub/../x.z80\" would overwrite the input file."},
        {"x.z80", "x.z80 link.bin", "Output file \"link.bin\" would overwrite the input file."},
        {"x.z80", "./x.z80 x.z80 -T", "Output file \"x.z80\" would overwrite the input file."},
        {"x.lst", "x.lst -T", "Output file \"x.lst\" would overwrite the input file."},
        {"stats.txt", "stats.txt -S", "Output file \"stats.txt\" would overwrite the input file."},
        {"x.z80", "x.z80 TASM80.TAB",
         "Output file \"TASM80.TAB\" would overwrite the instruction table \"TASM80.TAB\"."},
        {"x.z80", "x.z80 x.lst -T",
         "Output file \"x.lst\" would overwrite the output file \"x.lst\"."},
        {"x.z80", "x.z80 ./x.hex -H",
         "Output file \"x.hex\" would overwrite the output file \"./x.hex\"."},
    };
    for (const clash_case &c : cases) {
        temp_dir dir;
        dir.write("TASM80.TAB", repo_table());
        dir.write(c.source, "\tld a,5\n");
        mkdir(dir.file("sub").c_str(), 0777);
        symlink("x.z80", dir.file("link.bin").c_str());
        std::map<std::string, std::string> before = folder_files(dir);
        std::string args = c.args, message = c.message;
        for (std::string *text : {&args, &message}) {
            for (size_t at = text->find('@'); at != std::string::npos; at = text->find('@'))
                text->replace(at, 1, dir.path);
        }
        run_result run = run_assembler(dir, args);
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_EQ(run.console, std::string(BANNER) + message + "\n") << c.args;
        EXPECT_EQ(folder_files(dir), before) << c.args;
    }
}

// An include, a binary include or a GETC file that is one of the run's outputs is refused when it
// is opened, in both passes, and the run then writes none of its outputs.
TEST(OutputsRun, InputsThatAreOutputsAreRefused)
{
    struct read_case {
        std::string source;
        std::string args;
        std::string message;
    };
    const read_case cases[] = {
        {"#include \"defs.inc\"\n\tnop\n", "x.z80 defs.inc -T",
         "x.z80 line 1: Couldn't include defs.inc: it is an output file of this run.\n"},
        {"\tnop\n#include \"out.bin\"\n", "x.z80 out.bin",
         "x.z80 line 2: Couldn't include out.bin: it is an output file of this run.\n"},
        {"\tnop\n#incbin \"x.lst\"\n", "x.z80 out.bin -T",
         "x.z80 line 2: Couldn't include x.lst: it is an output file of this run.\n"},
        {"\t.db GETC(\"x.hex\",0)\n", "x.z80 out.bin -H",
         "x.z80 line 1: Failed to open file x.hex for GETC: it is an output file of this run.\n"},
    };
    for (const read_case &c : cases) {
        temp_dir dir;
        dir.write("TASM80.TAB", repo_table());
        dir.write("x.z80", c.source);
        dir.write("defs.inc", "\tld a,1\n");
        for (const char *name : {"out.bin", "x.lst", "x.hex"})
            dir.write(name, "OLD");
        std::map<std::string, std::string> before = folder_files(dir);
        run_result run = run_assembler(dir, c.args);
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_EQ(run.console, two_pass_console(c.message, c.message)) << c.args;
        EXPECT_EQ(folder_files(dir), before) << c.args;
    }
}

// A write that fails (the file-size limit, a full device) is reported naming the file; the older
// file of that name stays whole, no temporary is left, and the outputs that could be written are.
TEST(OutputsRun, FailedWritesAreReportedAndLeaveTheOlderFile)
{
    const char *limit = "trap '' XFSZ; ulimit -f 8;";   // 4 KiB: SIGXFSZ ignored, write fails
    temp_dir dir;
    dir.write("TASM80.TAB", repo_table());
    dir.write("big.z80", "\t.fill 20000\n");
    dir.write("big.bin", "OLD");
    run_result run = run_program(dir.path, limit, "", "big.z80", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, two_pass_console("", "") + "Failed to write big.bin.\n");
    EXPECT_EQ(dir.read("big.bin"), "OLD");
    EXPECT_EQ(folder_files(dir).size(), 3u);   // the table, the source, the older binary

    // a small binary and a long listing: the binary is replaced, the listing's older file stays
    std::string lines;
    for (int i = 0; i < 1000; i++)
        lines += "\tnop\n";
    dir.write("long.z80", lines);
    dir.write("long.bin", "OLD");
    dir.write("long.lst", "OLD");
    run = run_program(dir.path, limit, "", "long.z80 -T", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, two_pass_console("", "") + "Failed to write long.lst.\n");
    EXPECT_EQ(dir.read("long.bin"), std::string(1000, '\0'));
    EXPECT_EQ(dir.read("long.lst"), "OLD");
    EXPECT_EQ(folder_files(dir).size(), 6u);

    // a device is written directly, and its failure reported the same way
    run = run_assembler(dir, "big.z80 /dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, two_pass_console("", "") + "Failed to write /dev/full.\n");
    dir.write("echo.z80", "\t.echo >/dev/full \"text\"\n\tnop\n");
    run = run_assembler(dir, "echo.z80 /dev/null");
    EXPECT_EQ(run.status, 1);
    const char *message = "echo.z80 line 1: Failed to write /dev/full.\n";
    EXPECT_EQ(run.console, two_pass_console(message, message));
}

// An output that cannot be opened ends the run before pass 1 with its message, and the older
// binary, opened before it, stays as it was.
TEST(OutputsRun, OutputThatCannotBeOpenedLeavesTheOlderBinary)
{
    temp_dir dir;
    dir.write("TASM80.TAB", repo_table());
    dir.write("x.z80", "\tnop\n");
    dir.write("x.bin", "OLD");
    mkdir(dir.file("x.lst").c_str(), 0777);
    run_result run = run_assembler(dir, "x.z80 -T");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, std::string(BANNER) + "Failed to open listing file \"x.lst\".\n");
    EXPECT_EQ(dir.read("x.bin"), "OLD");
    EXPECT_EQ(folder_files(dir).size(), 4u);
}

// A new output gets the mode fopen would give it; a replaced one keeps its own; an output named
// by a link replaces the file the link leads to, and the link stays.
TEST(OutputsRun, ModesAndLinksOfReplacedFiles)
{
    temp_dir dir;
    dir.write("TASM80.TAB", repo_table());
    dir.write("x.z80", "\tld a,5\n");
    run_result run = run_program(dir.path, "umask 027;", "", "x.z80 -T", false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(file_mode(dir.file("x.bin")), 0640u);
    EXPECT_EQ(file_mode(dir.file("x.lst")), 0640u);
    chmod(dir.file("x.bin").c_str(), 0604);
    dir.write("x.z80", "\tld a,6\n");
    run = run_assembler(dir, "x.z80");
    EXPECT_EQ(dir.read("x.bin"), hex_bytes("3E 06"));
    EXPECT_EQ(file_mode(dir.file("x.bin")), 0604u);

    mkdir(dir.file("real").c_str(), 0777);
    dir.write("real/target.bin", "OLD");
    symlink("real/target.bin", dir.file("out.bin").c_str());
    run = run_assembler(dir, "x.z80 out.bin");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folder_files(dir)["out.bin"], "-> real/target.bin");
    EXPECT_EQ(dir.read("real/target.bin"), hex_bytes("3E 06"));
}

// A file that fills the image and includes itself twice stops at the image limit: one message,
// the image as far as the limit.
TEST(OutputsRun, ImageLimitStopsASelfIncludingFill)
{
    temp_dir dir;
    dir.write("TASM80.TAB", repo_table());
    dir.write("r.z80", "\t.fill 16777216\n#include \"r.z80\"\n#include \"r.z80\"\n");
    run_result run = run_assembler(dir, "r.z80");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(count_of(run.console, "r.z80 line 1: The program's image exceeds 16777216 bytes.\n"),
              1);
    EXPECT_EQ(dir.read("r.bin").size(), 16777216u);
}

// At most 1,000 messages of a pass are shown and listed, then one line tells how many more there
// were; the status still sees them.
TEST(OutputsRun, MessageLimitShowsThousandAndCountsTheRest)
{
    temp_dir dir;
    dir.write("TASM80.TAB", repo_table());
    std::string source;
    for (int i = 0; i < 1003; i++)
        source += "\t.db 1+\n";
    dir.write("m.z80", source);
    for (const char *flags : {"-T", "-T -E"}) {
        run_result run = run_program(dir.path, "", "", std::string("m.z80 ") + flags, false);
        EXPECT_EQ(run.status, 1) << flags;
        EXPECT_EQ(count_of(run.console, "Operator error in 1+"), 1000) << flags;
        EXPECT_EQ(count_of(run.console, "3 more messages not shown.\n"), 1) << flags;
        std::string end = "3 more messages not shown.\nDone.\n";   // the pass's last lines
        if (std::string(flags) == "-T") {
            EXPECT_EQ(run.console.substr(run.console.size() - end.size()), end);
        }
        EXPECT_EQ(count_of(dir.read("m.lst"), "Operator error in 1+"), 1000) << flags;
    }
}
