// libFuzzer target. The fuzzer's bytes, split at SEPARATOR, are a source file, an include file
// and an instruction table:
//
//     source [ SEPARATOR include [ SEPARATOR table ] ]
//
// They are written into a temporary folder, and the program runs there on them as main does:
// both passes with a listing and statistics, then, when the source or the include can make a
// define, pass 1 alone with the label file of defines and labels. Without a table part the
// repository's TASM80.TAB is used.
//
// Environment: FUZZ_CONSOLE=1 keeps the program's console output; FUZZ_KEEP=1 keeps the files of
// the last input, also after a crash or a timeout, in a folder whose name it prints at the start.
#include "assembler.h"
#include "support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int assembler_main(int argc, char **argv);   // main.cpp, built with main renamed

static const char SEPARATOR[] = "\n@@@@\n";
static const char SOURCE_NAME[] = "f.z80";
// The include part goes under two names: with "inc" it is always read as source, with any other
// extension #include looks at its contents (source, bitmap or raw data) and GETC can read it.
static const char *const INCLUDE_NAMES[] = {"i.inc", "i.dat"};
static const char TABLE_NAME[] = "TASM80.TAB";
// A line such as ".fill 2000000000" writes gigabytes. A write past this size raises SIGXFSZ,
// which libFuzzer reports as "file size exceeded" with the input, before the disk fills.
constexpr rlim_t MAX_FILE_BYTES = (rlim_t)256 << 20;
static const char WORK_DIR_PREFIX[] = "fuzz_assemble.";   // then the process id and a random part
static const char KEPT_DIR_PREFIX[] = "fuzz_assemble_kept.";   // the same, kept under FUZZ_KEEP

static std::string work_dir;        // the temporary folder the program runs in
static std::string origin_dir;      // the folder the fuzzer was started in
static std::string default_table;   // TASM80.TAB of the repository
static int null_fd = -1;            // /dev/null, standing in for the console
static bool keep_console;           // FUZZ_CONSOLE set
static bool in_run;                 // the program is running
static bool keep_files;             // FUZZ_KEEP set: the folder stays, with the last input's files

// The program's calls of fopen come here (the build renames them in its objects). A source names
// files freely (.ECHO targets, #include, GETC), so during a run any name with a '/' is refused as
// a missing file: nothing outside the temporary folder is written, and no device such as
// /dev/zero or /dev/stdin is read.
extern "C" FILE *fuzz_fopen(const char *name, const char *mode)
{
    if (in_run && strchr(name, '/')) {
        errno = ENOENT;
        return nullptr;
    }
    return fopen(name, mode);
}

// The program's calls of exit come here, to say which exit libFuzzer then reports.
extern "C" [[noreturn]] void fuzz_exit(int status)
{
    fprintf(stderr, "fuzz_assemble: the program called exit(%d): a .ERROR reached pass 2 "
                    "by a way that neutralise_error does not see\n", status);
    exit(status);
}

static void fail(const char *what)
{
    fprintf(stderr, "fuzz_assemble: %s: %s\n", what, strerror(errno));
    abort();
}

static std::string read_file(const char *name)
{
    FILE *file = fopen(name, "rb");
    if (!file)
        fail(name);
    std::string bytes;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    fclose(file);
    return bytes;
}

static void write_file(const std::string &name, const std::string &bytes)
{
    std::string path = work_dir + "/" + name;
    FILE *file = fopen(path.c_str(), "wb");
    if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fclose(file))
        fail(path.c_str());
}

// Removes every file of the folder but the one named keep (none when null); the program makes
// files only, no folders.
static void empty_dir(const std::string &path, const char *keep = nullptr)
{
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && !(keep && name == keep))
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string &name : names)
        unlink((path + "/" + name).c_str());
}

// Whether the work folder's table holds the default table: a run can write over it (.ECHO names
// any file).
static bool default_table_in_place()
{
    std::string path = work_dir + "/" + TABLE_NAME;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string bytes(default_table.size() + 1, '\0');
    size_t got = fread(&bytes[0], 1, bytes.size(), file);
    fclose(file);
    return got == default_table.size() && bytes.compare(0, got, default_table) == 0;
}

static void remove_work_dir()
{
    if (keep_files) {
        fprintf(stderr, "fuzz_assemble: the files of the last input are in %s\n",
                work_dir.c_str());
        return;
    }
    empty_dir(work_dir);
    rmdir(work_dir.c_str());
}

// A timeout or a crash ends the process without its clean-up, and -fork runs many processes, so
// each start removes the folders of processes that are gone.
static void remove_stale_work_dirs(const std::string &tmp_dir)
{
    DIR *dir = opendir(tmp_dir.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    size_t prefix = strlen(WORK_DIR_PREFIX);
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix, WORK_DIR_PREFIX) != 0)
            continue;
        long pid = strtol(name.c_str() + prefix, nullptr, 10);
        if (pid > 0 && kill((pid_t)pid, 0) != 0 && errno == ESRCH)
            stale.push_back(tmp_dir + "/" + name);
    }
    closedir(dir);
    for (const std::string &path : stale) {
        empty_dir(path);
        rmdir(path.c_str());
    }
}

// .ERROR in pass 2 ends the program with exit(), which libFuzzer counts as a failure of the
// target. So every "ERROR", in any letter case, becomes "ERRXR" in the source and include parts.
// A source can still build the word from pieces (#DEFCONT appends text to a define unchanged,
// .ECHO can write it into a file that is included), which libFuzzer then reports as an exit.
static void neutralise_error(std::string &text)
{
    for (size_t i = 0; i + 5 <= text.size(); i++) {
        bool match = true;
        for (size_t j = 0; j < 5 && match; j++)
            match = (text[i + j] & ~0x20) == "ERROR"[j];
        if (match)
            text[i + 3] = (text[i + 3] == 'O') ? 'X' : 'x';
    }
}

// Splits the input into its parts, at most three.
static std::vector<std::string> split_input(const std::string &input)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 2) {
        size_t at = input.find(SEPARATOR, start);
        if (at == std::string::npos)
            break;
        parts.push_back(input.substr(start, at - start));
        start = at + sizeof SEPARATOR - 1;
    }
    parts.push_back(input.substr(start));
    return parts;
}

// The default table, the same for most inputs, is written again only when a run changed it.
static void write_inputs(const std::vector<std::string> &parts)
{
    bool own_table = parts.size() > 2;
    bool keep_table = !own_table && default_table_in_place();
    empty_dir(work_dir, keep_table ? TABLE_NAME : nullptr);
    std::string source = parts[0];
    neutralise_error(source);
    write_file(SOURCE_NAME, source);
    if (parts.size() > 1) {
        std::string include = parts[1];
        neutralise_error(include);
        for (const char *name : INCLUDE_NAMES)
            write_file(name, include);
    }
    if (!keep_table)
        write_file(TABLE_NAME, own_table ? parts[2] : default_table);
}

// A finished run must leave the input stack empty: the next pass would read what is left.
static void check_input_stack()
{
    if (expansion_buf || expansion_depth != 0) {
        fprintf(stderr, "fuzz_assemble: the run left the input stack unbalanced "
                        "(depth %d, top %p)\n",
                expansion_depth, (void *)expansion_buf);
        abort();
    }
}

// Runs the program in the temporary folder with the arguments after the program's name, its
// console going to /dev/null, from a fresh state.
static void run_program(const std::vector<std::string> &parts, std::vector<std::string> args)
{
    write_inputs(parts);
    args.insert(args.begin(), "tolvas");
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);   // main upper-cases the flags in place
    argv.push_back(nullptr);

    reset_state();
    fflush(stdout);
    int saved_stdout = -1;
    if (!keep_console) {
        saved_stdout = dup(STDOUT_FILENO);
        dup2(null_fd, STDOUT_FILENO);
    }
    if (chdir(work_dir.c_str()) != 0)
        fail(work_dir.c_str());
    in_run = true;
    assembler_main((int)args.size(), argv.data());
    in_run = false;
    if (chdir(origin_dir.c_str()) != 0)
        fail(origin_dir.c_str());
    fflush(stdout);
    if (saved_stdout >= 0) {
        dup2(saved_stdout, STDOUT_FILENO);
        close(saved_stdout);
    }
    check_input_stack();
    reset_state();
}

// Whether the text holds word (upper case) in any letter case.
static bool mentions(const std::string &text, const char *word)
{
    size_t length = strlen(word);
    for (size_t i = 0; i + length <= text.size(); i++) {
        size_t j = 0;
        while (j < length && (text[i + j] & ~0x20) == word[j])
            j++;
        if (j == length)
            return true;
    }
    return false;
}

// Pass 1 under -D -L is the first run's pass 1 again; only the defines it lists are new, and a
// source or include that names no #DEFINE, #DEFCONT or #MACRO makes none.
static bool can_define(const std::vector<std::string> &parts)
{
    for (size_t i = 0; i < parts.size() && i < 2; i++) {
        if (mentions(parts[i], "DEF") || mentions(parts[i], "MACRO"))
            return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> parts = split_input(std::string((const char *)data, size));
    run_program(parts, {SOURCE_NAME, "-T", "-S"});
    if (can_define(parts))
        run_program(parts, {SOURCE_NAME, "-D", "-L"});
    return 0;
}

// Crash and timeout files are written while the program runs in the temporary folder, so they go
// to the folder the fuzzer was started in, or to the place the command line names, taken from
// there too.
static void fix_artifact_paths(int *argc, char ***argv)
{
    static const char *const flags[] = {"-artifact_prefix=", "-exact_artifact_path="};
    static std::vector<std::string> texts;
    static std::vector<char *> args;
    texts.push_back("-artifact_prefix=" + origin_dir + "/");
    bool named = false;
    for (int i = 1; i < *argc; i++) {
        std::string arg = (*argv)[i];
        for (const char *flag : flags) {
            size_t length = strlen(flag);
            if (arg.compare(0, length, flag) != 0)
                continue;
            named = true;
            if (arg.size() > length && arg[length] != '/')
                arg.insert(length, origin_dir + "/");
        }
        texts.push_back(arg);
    }
    args.push_back((*argv)[0]);
    for (size_t i = named ? 1 : 0; i < texts.size(); i++)
        args.push_back(&texts[i][0]);
    args.push_back(nullptr);
    *argc = (int)args.size() - 1;
    *argv = args.data();
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    char *cwd = getcwd(nullptr, 0);
    if (!cwd)
        fail("getcwd");
    origin_dir = cwd;
    free(cwd);
    fix_artifact_paths(argc, argv);

    // a folder in memory when there is one: an input that rewrites a file thousands of times
    // is then as fast as the program, not as the disk
    const char *tmp = getenv("TMPDIR");
    struct stat shm;
    std::string tmp_dir = tmp && *tmp ? tmp
                          : stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm"
                                                                               : "/tmp";
    remove_stale_work_dirs(tmp_dir);
    // a crash or a timeout ends the process without atexit, so a kept folder is named as kept
    // from the start, and remove_stale_work_dirs leaves it alone
    keep_files = getenv("FUZZ_KEEP") != nullptr;
    std::string pattern = tmp_dir + "/" + (keep_files ? KEPT_DIR_PREFIX : WORK_DIR_PREFIX) +
                          std::to_string(getpid()) + ".XXXXXX";
    if (!mkdtemp(&pattern[0]))
        fail(pattern.c_str());
    work_dir = pattern;
    if (keep_files)
        fprintf(stderr, "fuzz_assemble: the files of each input are kept in %s\n",
                work_dir.c_str());
    atexit(remove_work_dir);

    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_max >= MAX_FILE_BYTES) {
        limit.rlim_cur = MAX_FILE_BYTES;
        setrlimit(RLIMIT_FSIZE, &limit);
    }

    default_table = read_file(DEFAULT_TABLE);
    keep_console = getenv("FUZZ_CONSOLE") != nullptr;
    null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0)
        fail("/dev/null");
    // a flood of messages costs one write per buffer, not one per line
    static char console_buffer[1 << 16];
    setvbuf(stdout, console_buffer, _IOFBF, sizeof console_buffer);
    return 0;
}
