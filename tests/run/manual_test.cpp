// The examples of the user manual, run: docs/manual.md is read as the comment at its top defines,
// and every source in it is assembled and compared with the result blocks that follow it.
#include "support.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <vector>

static const char MANUAL[] = "docs/manual.md";
static const char FENCE[] = "```";

struct manual_block {
    int line;                            // the manual's line of the opening fence
    std::string kind;                    // first word of the info string
    std::string argument;                // the rest of it: a file name or flags
    std::string text;                    // the lines between the fences, each ending in "\n"
};

struct manual_example {
    manual_block source;                 // the z80 or z80-error block
    std::vector<manual_block> files;     // file and hexfile blocks written beside it
    std::vector<manual_block> results;   // the blocks after it that say what it gives
};

// The kinds of result block: the file each compares ("" for a stream or the status, the block's
// first word for "output"), and the flags of its run when its info string names none.
static const struct {
    const char *kind, *output, *flags;
} result_kinds[] = {
    {"bytes", "prog.bin", ""},
    {"console", "", ""},
    {"stderr", "", ""},
    {"listing", "prog.lst", "-T"},
    {"labels", "prog.lab", "-L"},
    {"ihex", "prog.hex", "-H"},
    {"stats", "stats.txt", "-S"},
    {"output", "", ""},
    {"filebytes", "", ""},
    {"status", "", ""},
};

// The kinds of block that only illustrate and are not run.
static const char *const illustration_kinds[] = {"", "text", "sh"};

static int is_illustration(const std::string &kind)
{
    for (const char *known : illustration_kinds)
        if (kind == known)
            return 1;
    return 0;
}

static int result_kind(const std::string &kind)
{
    for (size_t i = 0; i < sizeof result_kinds / sizeof result_kinds[0]; i++)
        if (kind == result_kinds[i].kind)
            return (int)i;
    return -1;
}

static std::vector<std::string> manual_lines(const std::string &name)
{
    std::ifstream in(std::string(SOURCE_DIR "/") + name, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

static std::string where(int line, const std::string &name = MANUAL)
{
    return name + ":" + std::to_string(line);
}

// Reads the fenced block that opens at lines[i]; i is left on its closing fence.
static manual_block read_block(const std::vector<std::string> &lines, size_t &i,
                               const std::string &name)
{
    manual_block block{(int)i + 1, "", "", ""};
    std::string info = lines[i].substr(sizeof FENCE - 1);
    size_t blank = info.find(' ');
    block.kind = info.substr(0, blank);
    if (blank != std::string::npos)
        block.argument = info.substr(info.find_first_not_of(' ', blank));
    for (i++; i < lines.size() && lines[i] != FENCE; i++)
        block.text += lines[i] + "\n";
    if (i == lines.size())
        ADD_FAILURE() << where(block.line, name) << ": the block is not closed";
    return block;
}

// Every example of the manual (docs/manual.md or a test's own), with the files before it and the
// results after it. A block of a kind no reader knows fails, so a misspelt kind is not skipped.
static std::vector<manual_example> manual_examples(const std::string &name = MANUAL)
{
    std::vector<std::string> lines = manual_lines(name);
    if (lines.empty())
        ADD_FAILURE() << name << ": nothing to read";
    std::vector<manual_example> examples;
    std::vector<manual_block> files;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].compare(0, sizeof FENCE - 1, FENCE) != 0)
            continue;
        manual_block block = read_block(lines, i, name);
        if (block.kind == "file" || block.kind == "hexfile") {
            files.push_back(block);
        } else if (block.kind == "z80" || block.kind == "z80-error") {
            examples.push_back({block, files, {}});
            files.clear();
        } else if (result_kind(block.kind) >= 0) {
            if (examples.empty() || !files.empty())
                ADD_FAILURE() << where(block.line, name) << ": a result block without its source";
            else
                examples.back().results.push_back(block);
        } else if (!is_illustration(block.kind)) {
            ADD_FAILURE() << where(block.line, name) << ": a block of unknown kind \""
                          << block.kind << "\"";
        }
    }
    if (!files.empty())
        ADD_FAILURE() << where(files[0].line, name) << ": a file block without a source after it";
    return examples;
}

// "3E 05\n00" as the bytes 3E 05 00, written back in the same form for comparing.
// The console without the banner and the pass lines, which every run prints.
static std::string console_lines(const std::string &console)
{
    static const char *const usual[] = {"Tolvern's Assembler, June 2006", "Pass 1 ...",
                                        "Pass 2 ...", "Done."};
    std::string kept;
    size_t start = 0;
    while (start < console.size()) {
        size_t end = console.find('\n', start);
        end = end == std::string::npos ? console.size() : end + 1;
        std::string line = console.substr(start, end - start);
        bool skip = false;
        for (const char *text : usual)
            skip = skip || line == std::string(text) + "\n";
        if (!skip)
            kept += line;
        start = end;
    }
    return kept;
}

static void write_files(const temp_dir &dir, const manual_example &example)
{
    dir.write("TASM80.TAB", repo_table());
    for (const manual_block &file : example.files) {
        for (size_t slash = file.argument.find('/'); slash != std::string::npos;
             slash = file.argument.find('/', slash + 1))
            mkdir(dir.file(file.argument.substr(0, slash)).c_str(), 0755);
        dir.write(file.argument, file.kind == "file" ? file.text : hex_bytes(file.text));
    }
    dir.write("prog.z80", example.source.text);
}

// The status the example's runs end with: its status block's, else 0 for z80 and 1 for
// z80-error.
static int expected_status(const manual_example &example)
{
    for (const manual_block &result : example.results) {
        if (result.kind == "status")
            return atoi(result.text.c_str());
    }
    return example.source.kind == "z80" ? 0 : 1;
}

// An "output NAME [F]" block: the file it names and the flags.
static void split_output_argument(const std::string &argument, std::string &file,
                                  std::string &flags)
{
    size_t blank = argument.find(' ');
    file = argument.substr(0, blank);
    flags = blank == std::string::npos ? "" : argument.substr(blank + 1);
}

// Assembles the example in a folder of its own with the flags and compares what the result
// block shows; with no result block, only the exit status is checked.
static void check_result(const manual_example &example, const manual_block *result)
{
    int kind = result ? result_kind(result->kind) : 0;
    std::string flags = result && !result->argument.empty() ? result->argument
                                                             : result_kinds[kind].flags;
    std::string output = result_kinds[kind].output;
    if (result && (result->kind == "output" || result->kind == "filebytes"))
        split_output_argument(result->argument, output, flags);
    temp_dir dir;
    write_files(dir, example);
    run_result run = run_program(dir.path, "", "", "prog.z80 " + flags, true);
    EXPECT_EQ(run.status, expected_status(example));
    if (!result)
        return;
    std::string want = result->text;
    std::string got;
    if (result->kind == "status") {
        got = std::to_string(run.status) + "\n";
    } else if (result->kind == "stats") {
        got = dir.read(output).substr(0, want.size());   // the block shows how the file begins
    } else if (result->kind == "bytes" || result->kind == "filebytes") {
        want = hex_text(hex_bytes(want));
        got = hex_text(dir.read(result->kind == "bytes" ? result_kinds[kind].output : output));
    } else if (result->kind == "console") {
        got = console_lines(run.console);
    } else if (result->kind == "stderr") {
        got = run.errors;
    } else {
        if (output.empty())
            ADD_FAILURE() << "an output block names no file";
        got = dir.read(output);
    }
    EXPECT_EQ(got, want);
}

// Runs every example of a manual and compares each result block.
static void check_examples(const std::vector<manual_example> &examples)
{
    for (const manual_example &example : examples) {
        if (example.results.empty()) {
            SCOPED_TRACE(where(example.source.line) + ": " + example.source.kind + " example");
            check_result(example, nullptr);
        }
        for (const manual_block &result : example.results) {
            SCOPED_TRACE(where(example.source.line) + ": " + example.source.kind +
                         " example, its " + result.kind + " block at line " +
                         std::to_string(result.line));
            check_result(example, &result);
        }
    }
}

TEST(Manual, ExamplesGiveWhatTheManualShows)
{
    std::vector<manual_example> examples = manual_examples();
    EXPECT_GE(examples.size(), 50u);
    check_examples(examples);
}

// A filebytes block compares the file it names, written by the run with its flags, as hex pairs:
// the right bytes pass, a wrong byte or a file the run does not write fails.
static std::vector<manual_example> chosen_examples;   // what check_chosen runs

static void check_chosen()
{
    check_examples(chosen_examples);
}

TEST(Manual, FileBytesBlockComparesTheNamedFile)
{
    std::vector<manual_example> examples = manual_examples("tests/data/manual_filebytes.md");
    ASSERT_EQ(examples.size(), 1u);
    ASSERT_EQ(examples[0].results.size(), 3u);
    static const char *const failures[] = {"", "01 02 09 99", "Which is: \"\""};
    for (size_t i = 0; i < 3; i++) {
        chosen_examples = examples;
        chosen_examples[0].results = {examples[0].results[i]};
        if (i == 0)
            check_chosen();
        else
            EXPECT_NONFATAL_FAILURE(check_chosen(), failures[i]);
    }
}

// A result block whose kind is misspelt fails the reading instead of being passed over.
TEST(Manual, MisspeltResultKindFails)
{
    EXPECT_NONFATAL_FAILURE(manual_examples("tests/data/manual_misspelt.md"),
                            "a block of unknown kind \"byets\"");
}
