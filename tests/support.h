// Helpers shared by the tests: resetting the globals and running the built program.
#pragma once

#include <cstdint>
#include <string>

// Puts every global of the assembler back to its start-of-run state.
void reset_state();

struct run_result {
    int status;            // exit status of the program
    std::string console;   // everything it wrote to standard output, and to standard error too
                           // unless errors holds that
    std::string errors;    // standard error of a run_program that keeps it apart
};

// A fresh, empty temporary folder; removed with its contents when the object dies.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    std::string file(const std::string &name) const { return path + "/" + name; }
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;   // "" when missing
    bool exists(const std::string &name) const;
};

// Runs the assembler in dir with the given argument string (passed through the shell).
run_result run_assembler(const temp_dir &dir, const std::string &args);

// Runs program (the built assembler when empty) in folder with the argument string, the
// environment settings ("NAME=value ...") in front, and standard error kept apart when asked.
run_result run_program(const std::string &folder, const std::string &settings,
                       const std::string &program, const std::string &args, bool errors_apart);

// The setting that keeps the program from finding an instruction table outside the working
// directory: the table variable names a file that does not exist.
extern const char *const NO_TABLE;

// The repository's instruction table, and the small one under tests/data.
std::string repo_table();
std::string small_table();
std::string data_file(const std::string &name);   // contents of tests/data/<name>

// Writes the repository table and a source into dir, assembles it with the flags, and returns
// the binary image (empty when none was written).
std::string assemble_source(const temp_dir &dir, const std::string &source,
                            const std::string &flags = "", run_result *result = nullptr);

// Writes tests/data/small.tab and prog.asm (so "asm" is the source extension) into dir,
// assembles it with the flags, and returns the binary image (empty when none was written).
std::string assemble_small(const temp_dir &dir, const std::string &source,
                           const std::string &flags = "", run_result *result = nullptr);

// The line every run of the program starts its console with.
extern const char BANNER[];

// The console of a two-pass run whose passes printed the given lines.
std::string two_pass_console(const std::string &pass1, const std::string &pass2);

// A whole file's bytes, "" when it cannot be read.
std::string read_whole_file(const std::string &name);

// Evaluates text from a fresh state and checks its value and the one error it queues, named by
// its class ("Label", ...), or that it queues none when error_class is "".
void expect_evaluation(const char *text, int32_t value, const char *error_class);

// Bytes written as text: "3E 05" gives the two bytes.
std::string hex_bytes(const std::string &text);
// The other way: the bytes as "3E 05".
std::string hex_text(const std::string &bytes);

// The first line in which two texts differ, as "line N: <a's line> | <b's line>", or "" when
// they are equal; for comparing large outputs without printing them whole.
std::string first_differing_line(const std::string &a, const std::string &b);
