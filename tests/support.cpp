/*
 * Runs the built assembler as a child process through the shell and gives the tests helpers for
 * files, bytes and text. assemble_source and assemble_small put a table and a source into a
 * temp_dir, go through run_assembler to run_program, then read prog.bin back from the same folder.
 * A file that can't be opened reads as an empty string, so a missing image shows up as an empty
 * result. expect_evaluation instead calls the assembler's code in this process, so it resets the
 * globals first.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

temp_dir::temp_dir()
{
    // mkdtemp replaces the X's in place, so the template must be a writable array, not a pointer
    // to a literal.
    char name[] = "/tmp/asmtestXXXXXX";
    char *made = mkdtemp(name);
    path = made ? made : "/tmp";
}

temp_dir::~temp_dir()
{
    // The fallback path is the shared /tmp, which must survive.
    if (path != "/tmp")
        std::system(("rm -rf '" + path + "'").c_str());
}

void temp_dir::write(const std::string &name, const std::string &bytes) const
{
    std::ofstream out(file(name), std::ios::binary);
    out << bytes;
}

static std::string slurp(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string temp_dir::read(const std::string &name) const
{
    return slurp(file(name));
}

bool temp_dir::exists(const std::string &name) const
{
    std::ifstream in(file(name));
    return in.good();
}

// A run that hangs or floods the console fails its test instead of stalling the suite.
constexpr const char *RUN_TIME_LIMIT = "60";
constexpr size_t CONSOLE_LIMIT = 16 << 20;

const char *const NO_TABLE = "TOLVAS_TABLE=/nonexistent/TASM80.TAB";

run_result run_assembler(const temp_dir &dir, const std::string &args)
{
    return run_program(dir.path, "", "", args, false);
}

run_result run_program(const std::string &folder, const std::string &settings,
                       const std::string &program, const std::string &args, bool errors_apart)
{
    run_result result{-1, "", ""};
    char errors_name[] = "/tmp/asmerrXXXXXX";
    // mkstemp reserves a unique name; the shell opens the file again by that name for the
    // redirection.
    int errors_file = errors_apart ? mkstemp(errors_name) : -1;
    if (errors_apart && errors_file < 0)
        return result;
    // Gives, for example, cd 'folder' && NAME=value timeout 60 'program' args 2>&1. The settings
    // stand before timeout, which passes its environment on, and args stay unquoted so that the
    // shell splits them.
    std::string command = "cd '" + folder + "' && " + settings + " timeout " + RUN_TIME_LIMIT +
                          " '" + (program.empty() ? ASSEMBLER_PATH : program) + "' " + args +
                          (errors_apart ? std::string(" 2>'") + errors_name + "'" : " 2>&1");
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe) {
        char chunk[4096];
        size_t got;
        // Reading goes on past CONSOLE_LIMIT and drops the rest: stopping early could leave the
        // child blocked on a full pipe. The size is tested before a chunk is added, so the text
        // can pass the limit by less than 4096 bytes.
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            if (result.console.size() < CONSOLE_LIMIT)
                result.console.append(chunk, got);
        int status = pclose(pipe);
        // An exit status is 0 to 255, so -1 stays distinct for a run that could not start or did
        // not exit normally.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (errors_apart) {
        close(errors_file);
        result.errors = slurp(errors_name);
        unlink(errors_name);
    }
    return result;
}

std::string repo_table()
{
    return slurp(SOURCE_DIR "/TASM80.TAB");
}

std::string small_table()
{
    return data_file("small.tab");
}

std::string data_file(const std::string &name)
{
    return slurp(SOURCE_DIR "/tests/data/" + name);
}

std::string assemble_source(const temp_dir &dir, const std::string &source,
                            const std::string &flags, run_result *result)
{
    dir.write("TASM80.TAB", repo_table());
    dir.write("prog.z80", source);
    run_result run = run_assembler(dir, "prog.z80 " + flags);
    if (result)
        *result = run;
    return dir.read("prog.bin");
}

std::string assemble_small(const temp_dir &dir, const std::string &source,
                           const std::string &flags, run_result *result)
{
    dir.write("TASM80.TAB", small_table());
    dir.write("prog.asm", source);
    run_result run = run_assembler(dir, "prog.asm " + flags);
    if (result)
        *result = run;
    return dir.read("prog.bin");
}

const char BANNER[] = "Tolvern's Assembler, June 2006\n";

std::string read_whole_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string two_pass_console(const std::string &pass1, const std::string &pass2)
{
    return std::string(BANNER) + "Pass 1 ...\n" + pass1 + "Done.\nPass 2 ...\n" + pass2 +
           "Done.\n";
}

void expect_evaluation(const char *text, int32_t value, const char *error_class)
{
    SCOPED_TRACE(text);
    reset_state();
    testing::internal::CaptureStdout();   // "Oh no operator error!" lines
    EXPECT_EQ(parse_string(text), value);
    testing::internal::GetCapturedStdout();
    if (*error_class == '\0') {
        EXPECT_EQ(current_parse_error, 0);
        return;
    }
    // ASSERT_EQ leaves the function when it fails, so parse_errors[0] is read only when an error
    // is queued. The message keeps its %s unfilled, with the text held apart.
    ASSERT_EQ(current_parse_error, 1);
    EXPECT_EQ(parse_errors[0].message, std::string(error_class) + " error in %s");
    EXPECT_EQ(parse_errors[0].text, text);
}

std::string hex_bytes(const std::string &text)
{
    std::string bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        bytes.push_back((char)std::stoi(word, nullptr, 16));
    return bytes;
}

std::string hex_text(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // The unsigned type keeps byte >> 4 within 0 to 15; a negative char would index before the
    // digits.
    for (unsigned char byte : bytes) {
        text += text.empty() ? "" : " ";
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string first_differing_line(const std::string &a, const std::string &b)
{
    if (a == b)
        return "";
    size_t start = 0;
    int line = 1;
    for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; i++) {
        if (a[i] == '\n') {
            start = i + 1;
            line++;
        }
    }
    auto line_of = [start](const std::string &text) {
        size_t end = text.find('\n', start);
        return start >= text.size() ? std::string("<end>")
                                    : text.substr(start, end == std::string::npos ? end : end - start);
    };
    return "line " + std::to_string(line) + ": " + line_of(a) + " | " + line_of(b);
}
