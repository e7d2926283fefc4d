#include "assembler.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Each output is written to a temporary file beside its target and renamed into place when it is
// complete, so an output is whole or absent and the older file stays until then.

// An output being written.
struct output_entry {
    FILE *file;                          // what the run writes to
    std::string name;                    // the output's name, for messages
    std::string target;                  // the path the temporary is renamed onto
    std::string temporary;               // "" when the output is written directly
    int slot;                            // its place in temporary_names, -1 for none
    int failed;                          // a write already failed
};
static std::vector<output_entry> outputs_open;

// The temporaries' names as the signal handler sees them: plain arrays, filled before the slot
// is marked used, so that the handler only reads what is complete.
constexpr int MAX_TEMPORARIES = 32;
static char temporary_names[MAX_TEMPORARIES][PATH_MAX];
static volatile sig_atomic_t temporary_used[MAX_TEMPORARIES];
static int handlers_set;                 // the signal handlers are installed

static const int removal_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes every temporary, then dies of the signal as it would have; unlink, signal and raise
// are async-signal-safe.
static void remove_temporaries(int signal_number)
{
    for (int i = 0; i < MAX_TEMPORARIES; i++) {
        if (temporary_used[i])
            unlink(temporary_names[i]);
    }
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// Only a signal left at its default gets the handler: one the run was started to ignore
// (nohup) stays ignored, and one a host program handles stays its own.
static void set_handlers()
{
    if (handlers_set)
        return;
    handlers_set = 1;
    for (int number : removal_signals) {
        struct sigaction action {};
        if (sigaction(number, nullptr, &action) != 0 || (action.sa_flags & SA_SIGINFO) ||
            action.sa_handler != SIG_DFL)
            continue;
        action = {};
        action.sa_handler = remove_temporaries;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    }
}

static int take_slot(const std::string &temporary)
{
    if (temporary.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < MAX_TEMPORARIES; i++) {
        if (!temporary_used[i]) {
            memcpy(temporary_names[i], temporary.c_str(), temporary.size() + 1);
            temporary_used[i] = 1;
            return i;
        }
    }
    return -1;   // more outputs than slots: this temporary is not removed on a signal
}

// The mode a new file gets from fopen: read and write for all, less the umask.
static mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Opens a temporary file for the target in its folder, with the mode the target will have: its
// own when it exists, else that of a new file.
static FILE *open_temporary(const std::string &target, const struct stat *existing,
                            const char *mode, std::string &temporary)
{
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "." + base + ".XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0)
        return nullptr;
    mode_t wanted = existing ? existing->st_mode & 07777 : new_file_mode();
    FILE *file = fchmod(fd, wanted) == 0 ? fdopen(fd, mode) : nullptr;
    if (!file) {
        int saved = errno;
        close(fd);
        unlink(pattern.c_str());
        errno = saved;
        return nullptr;
    }
    temporary = pattern;
    return file;
}

// An output that exists and is no regular file (/dev/null, a pipe) is opened directly; any
// other is written to a temporary file. A link is followed, so that the file it leads to is
// replaced and the link stays. An existing file that cannot be written is refused, as fopen
// would refuse it. Null when the output cannot be opened.
FILE *open_output(const std::string &name, const char *mode)
{
    struct stat existing;
    int exists = stat(name.c_str(), &existing) == 0;
    output_entry entry{nullptr, name, name, std::string(), -1, 0};
    if (exists && !S_ISREG(existing.st_mode)) {
        entry.file = fopen(name.c_str(), mode);
    } else {
        if (exists) {
            char resolved[PATH_MAX];
            if (access(name.c_str(), W_OK) != 0 || !realpath(name.c_str(), resolved))
                return nullptr;
            entry.target = resolved;
        }
        set_handlers();
        entry.file = open_temporary(entry.target, exists ? &existing : nullptr, mode,
                                    entry.temporary);
        if (entry.file)
            entry.slot = take_slot(entry.temporary);
    }
    if (!entry.file)
        return nullptr;
    outputs_open.push_back(entry);
    return entry.file;
}

static std::vector<output_entry>::iterator find_output(FILE *file)
{
    auto entry = outputs_open.begin();
    while (entry != outputs_open.end() && entry->file != file)
        ++entry;
    return entry;
}

static void drop_temporary(const output_entry &entry)
{
    if (entry.slot >= 0)
        temporary_used[entry.slot] = 0;
    if (!entry.temporary.empty())
        unlink(entry.temporary.c_str());
}

void mark_output_failed(FILE *file)
{
    auto entry = find_output(file);
    if (entry != outputs_open.end())
        entry->failed = 1;
}

int finish_output(FILE *file)
{
    auto entry = find_output(file);
    if (entry == outputs_open.end())
        return 0;
    output_entry done = *entry;
    outputs_open.erase(entry);
    int failed = done.failed || ferror(file) || fflush(file) != 0;
    failed = fclose(file) != 0 || failed;
    if (!failed && !done.temporary.empty()) {
        failed = rename(done.temporary.c_str(), done.target.c_str()) != 0;
        if (!failed && done.slot >= 0)
            temporary_used[done.slot] = 0;
    }
    if (!failed)
        return 0;
    drop_temporary(done);
    post_console_error("Failed to write %s.", done.name.c_str());
    return 1;
}

void discard_output(FILE *file)
{
    auto entry = find_output(file);
    if (entry == outputs_open.end())
        return;
    output_entry done = *entry;
    outputs_open.erase(entry);
    fclose(file);
    drop_temporary(done);
}

int write_output_file(const std::string &name, const std::string &bytes)
{
    FILE *file = open_output(name, "wb");
    if (!file) {
        post_console_error("Failed to open output file \"%s\".", name.c_str());
        return 1;
    }
    if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        mark_output_failed(file);
    return finish_output(file);
}

// What a file's identity is compared by: device and inode of an existing file, after links;
// for a file not there yet, its folder's and its own name.
struct file_identity {
    dev_t device;
    ino_t inode;
    std::string name;                    // the last part of a file not there yet, else ""
    bool operator==(const file_identity &other) const
    {
        return device == other.device && inode == other.inode && name == other.name;
    }
};

// The identity of a regular file or of one not there yet in an existing folder; 0 for a file of
// another kind (written directly, it destroys nothing) or in no folder.
static int output_identity(const std::string &name, file_identity &identity)
{
    struct stat info;
    if (stat(name.c_str(), &info) == 0) {
        identity = file_identity{info.st_dev, info.st_ino, std::string()};
        return S_ISREG(info.st_mode);
    }
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return 0;
    identity = file_identity{info.st_dev, info.st_ino, name.substr(slash + 1)};
    return 1;
}

static int same_regular_file(const file_identity &output, const struct stat &input)
{
    return S_ISREG(input.st_mode) && output.name.empty() && output.device == input.st_dev &&
           output.inode == input.st_ino;
}

int check_outputs(const std::vector<std::string> &names, const std::string &input_name,
                  FILE *source, const std::string &table_name)
{
    struct stat input {}, table {};
    int have_input = source && fstat(fileno(source), &input) == 0;
    int have_table = stat(table_name.c_str(), &table) == 0;
    std::vector<std::pair<file_identity, std::string>> seen;
    std::vector<std::pair<uint64_t, uint64_t>> existing;
    int clear = 1;
    for (const std::string &name : names) {
        file_identity identity{};
        int known = output_identity(name, identity);
        if (name == input_name || (known && have_input && same_regular_file(identity, input))) {
            post_console_error("Output file \"%s\" would overwrite the input file.", name.c_str());
            clear = 0;
            continue;
        }
        if (known && have_table && same_regular_file(identity, table)) {
            post_console_error("Output file \"%s\" would overwrite the instruction table \"%s\".",
                               name.c_str(), table_name.c_str());
            clear = 0;
            continue;
        }
        if (!known)
            continue;
        for (const auto &earlier : seen) {
            if (earlier.first == identity) {
                post_console_error("Output file \"%s\" would overwrite the output file \"%s\".",
                                   name.c_str(), earlier.second.c_str());
                clear = 0;
            }
        }
        seen.push_back({identity, name});
        if (identity.name.empty())
            existing.push_back({identity.device, identity.inode});
    }
    set_written_files(existing);
    return clear;
}
