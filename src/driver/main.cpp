#include "assembler.h"

#include <climits>
#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TABLE_DIR_FROM_PROGRAM
#define TABLE_DIR_FROM_PROGRAM "../share/tolvas"   // the install's data folder from its bin folder
#endif

#define TOLVAS_VERSION "1.1"   // the program's version, in the usage text and --version

// The usage text uses code page 437 box-drawing characters.
static const char usage_text[] =
    "Tolvern's assembler.  assembler <input file> [output file] [flags]\n"
    "  \xD4\xCD\xCD [flags] : -T -L -D\n"
    "\t\xC6\xCD\xCD -T : Generate Table (listing) file.\n"
    "\t\xC6\xCD\xCD -L : Generate Label file.\n"
    "\t\xC6\xCD\xCD -S : Generate code Statistics file.\n"
    "\t\xD4\xCD\xCD -D : Generate label file from Defines.\n"
    "June 2006, Version " TOLVAS_VERSION "\n";

// The usage text's box-drawing characters in UTF-8: code page 437 byte, then its sequence.
static const struct {
    unsigned char byte;
    const char *utf8;
} box_characters[] = {
    {0xC6, "\xE2\x95\x9E"}, {0xCD, "\xE2\x95\x90"}, {0xD4, "\xE2\x95\x98"},
};

// Whether standard output is a terminal whose locale's character set is UTF-8. The locale is
// put back to "C" at once, so that nothing else the program does depends on it.
static int console_is_utf8()
{
    if (!isatty(STDOUT_FILENO))
        return 0;
    int utf8 = setlocale(LC_CTYPE, "") && strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    setlocale(LC_CTYPE, "C");
    return utf8;
}

// The usage text as its bytes stand, or with the box-drawing characters in UTF-8 on a terminal
// that shows UTF-8.
static void print_usage()
{
    if (!console_is_utf8()) {
        fputs(usage_text, stdout);
        return;
    }
    for (const char *c = usage_text; *c; c++) {
        const char *sequence = nullptr;
        for (const auto &box : box_characters) {
            if ((unsigned char)*c == box.byte)
                sequence = box.utf8;
        }
        if (sequence)
            fputs(sequence, stdout);
        else
            putchar(*c);
    }
}

// How an option is written on the command line.
enum option_form {
    OPTION_LETTER,   // known by its second character alone, whatever stands around it
    OPTION_EXACT,    // the whole argument
    OPTION_JOINED,   // the spelling with its value after it in the same argument
    OPTION_VALUE,    // the spelling, its value in the next argument or joined to it
};

// Every option the command line knows, matched in this order with letters in any case; each
// entry's help is its line in --help.
struct option_entry {
    const char *spelling;                // upper case
    int form;                            // an option_form
    const char *help;                    // the option's line in --help
};
static const option_entry options[] = {
    {"-T", OPTION_LETTER, "  -T                write the listing, <base>lst"},
    {"-L", OPTION_LETTER,
     "  -L                write the labels to <base>lab; pass 1 only, no binary"},
    {"-S", OPTION_LETTER, "  -S                write the instruction statistics, stats.txt"},
    {"-D", OPTION_JOINED,
     "  -DNAME[=VALUE]    define NAME before each pass, as #define NAME VALUE"},
    {"-D", OPTION_LETTER,
     "  -D                write the defines as labels to <base>lab; pass 1 only"},
    {"-H", OPTION_LETTER, "  -H                write an Intel HEX file, <base>hex"},
    {"-E", OPTION_LETTER,
     "  -E                messages on standard error, as FILE:LINE: error: TEXT"},
    {"-W", OPTION_LETTER, "  -W                no warnings"},
    {"-O", OPTION_VALUE,
     "  -o FILE           write the output FILE, in the form its extension names"},
    {"-I", OPTION_VALUE,
     "  -I DIR            look for included files in DIR too, after the others"},
    {"--FILL=", OPTION_JOINED,
     "  --fill=XX         fill the gaps of binary outputs with XX, as an address image"},
    {"--NAME=", OPTION_JOINED, "  --name=NAME       the program's name in device files"},
    {"--CASE-SENSITIVE", OPTION_EXACT, "  --case-sensitive  labels and defines compare as written"},
    {"--VERSION", OPTION_EXACT, "  --version         print the version and stop"},
    {"--HELP", OPTION_EXACT, "  --help            print this text and stop (-h as well)"},
};

// The usage text, then a line for each option.
static void print_help()
{
    print_usage();
    printf("Options:\n");
    for (const option_entry &option : options)
        printf("%s\n", option.help);
}

static void print_version()
{
    printf("tolvas " TOLVAS_VERSION "\nTolvern's Assembler, June 2006\n");
}

struct run_options {
    std::string input_name;              // argument 1, as typed
    std::string base_name;               // input name up to and including the dot split_name finds
    std::string output_name;             // the binary image's name
    int listing = 0;                     // -T
    int labels = 0;                      // -L
    int defines = 0;                     // -D
    int statistics = 0;                  // -S
    int hex = 0;                         // -H
    int second_pass = 1;                 // cleared by -L and -D, which also cancel the binary
    std::vector<output_file> named;      // the -o files, in the order given
    run_outputs outputs;                 // the files opened for the run
    std::string table_name;              // the instruction table, as messages name it
    std::vector<std::string> output_names;   // every file the run will write
    int checked = 0;                     // the outputs were compared with the inputs
    int clear = 0;                       // and no clash was found
};

// A process that runs main more than once (the fuzz target runs it for every input) takes a
// table it has read before from this copy: the same bytes under the same name make the same
// table (the command line's defines and settings take effect only after it is read). A table
// whose reading reported something is read again, so that it reports again. The copy is made
// when the same table is read a second time, so that a single run pays for none.
struct loaded_table {
    std::string key;                     // the table's name, a NUL and its bytes
    table_snapshot table;                // the table as read, before any statement used it
    int kept;                            // 1: key holds a table read without a message; 2: table
                                         // holds that table too; 0: neither
};
static loaded_table last_table;

// The table's name, a NUL and the table file's bytes, read whole. regular is cleared for a table
// that is not a regular file: it could not be read twice, and, as any such input, is read up to
// MAX_INCLUDED_BYTES.
static std::string read_table_file(FILE *table, const std::string &name, bool &regular)
{
    struct stat status;
    regular = fstat(fileno(table), &status) == 0 && S_ISREG(status.st_mode);
    std::string key;
    key.append(name).push_back('\0');
    size_t start = key.size();
    // one more byte than the file holds, so that a single read meets its end
    size_t block = regular ? (size_t)status.st_size + 1 : (size_t)1 << 16;
    for (;;) {
        size_t have = key.size();
        key.resize(have + block);
        size_t got = fread(&key[have], 1, block, table);
        key.resize(have + got);
        if (!regular && key.size() - start > (size_t)MAX_INCLUDED_BYTES) {
            key.resize(start + (size_t)MAX_INCLUDED_BYTES);
            post_console_error("Input file %s exceeds %ld bytes.", name.c_str(),
                               MAX_INCLUDED_BYTES);
            break;
        }
        if (got < block)
            break;
        block = (size_t)1 << 16;
    }
    return key;
}

// Reads the instruction table, reporting each line's problems with it under the name it was
// found by.
static void load_table(FILE *table, const std::string &name)
{
    read_file(name.c_str(), table);
    bool regular;
    std::string key = read_table_file(table, name, regular);
    bool same = regular && last_table.kept > 0 && last_table.key == key;
    if (same && last_table.kept == 2) {
        restore_table(last_table.table);
        return;
    }
    int messages = total_errors + total_warnings;
    reset_table();
    load_table_text(key.data() + name.size() + 1, key.size() - name.size() - 1);
    if (!regular || total_errors + total_warnings != messages) {
        last_table.kept = 0;
    } else if (same) {
        last_table.table = save_table();
        last_table.kept = 2;
    } else {
        last_table.key.swap(key);
        last_table.table = table_snapshot{};
        last_table.kept = 1;
    }
}

// The table installed with the program, found from the program's own folder, so that an install
// moved to another prefix still finds its table; "" when there is none.
static std::string installed_table()
{
    char program[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        return std::string();
    std::string folder(program, (size_t)length);
    folder.erase(folder.rfind('/') + 1);
    std::string table = folder + TABLE_DIR_FROM_PROGRAM "/TASM80.TAB";
    char resolved[PATH_MAX];
    return realpath(table.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The table of the working directory, else the file TOLVAS_TABLE names, else the installed
// table; name is set to what messages call it: "TASM80.TAB" for the first, the path otherwise.
static FILE *open_table(std::string &name)
{
    name = "TASM80.TAB";
    FILE *table = open_readable(name.c_str(), "r");
    if (table)
        return table;
    const char *named = getenv("TOLVAS_TABLE");
    if (named && *named && (table = open_readable(named, "r")) != nullptr) {
        name = named;
        return table;
    }
    name = installed_table();
    return name.empty() ? nullptr : open_readable(name.c_str(), "r");
}

// --help or -h as the first argument.
static int asks_for_help(int argc, char **argv)
{
    return argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0);
}

static int asks_for_version(int argc, char **argv)
{
    return argc >= 2 && strcmp(argv[1], "--version") == 0;
}

// The base name ends with the '.' before the extension, so a dot in a folder name does not
// split the path.
static void split_name(const std::string &name, run_options &run)
{
    size_t extension = extension_start(name);
    if (extension == std::string::npos) {
        run.base_name = name;
        set_current_extention("");
        return;
    }
    run.base_name = name.substr(0, extension);
    set_current_extention(name.substr(extension));
}

// Whether no output would land on a file the run reads (prog.lst -T, prog.z80 ./prog.z80), nor
// on another output; checked once, before the first output is opened.
static int outputs_clear(run_options &run)
{
    if (!run.checked) {
        run.checked = 1;
        run.clear = check_outputs(run.output_names, run.input_name, run.outputs.source,
                                  run.table_name);
    }
    return run.clear;
}

static int open_label_file(run_options &run)
{
    discard_output(run.outputs.label_file);
    run.outputs.label_file = nullptr;
    std::string name = run.base_name + "lab";
    if (!outputs_clear(run))
        return 0;
    run.outputs.label_file = open_output(name, "w");
    if (run.outputs.label_file)
        return 1;
    post_console_error("Failed to open label file \"%s\".", name.c_str());
    return 0;
}

// Where the flags start: the second argument names the binary unless it begins with '-'.
static int flag_start(int argc, char **argv)
{
    return argc > 2 && argv[2][0] != '-' ? 3 : 2;
}

static char upper_letter(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// Whether text begins with the upper-case spelling, the letters in any case.
static int begins_with(const char *text, const char *spelling)
{
    for (; *spelling; text++, spelling++) {
        if (upper_letter(*text) != *spelling)
            return 0;
    }
    return 1;
}

// The entry of the option the argument is, or null for none.
static const option_entry *find_option(const char *argument)
{
    size_t length = strlen(argument);
    char letter = upper_letter(argument[0] ? argument[1] : '\0');
    for (const option_entry &option : options) {
        size_t spelled = strlen(option.spelling);
        switch (option.form) {
        case OPTION_LETTER:
            if (letter == option.spelling[1])
                return &option;
            break;
        case OPTION_EXACT:
            if (length == spelled && begins_with(argument, option.spelling))
                return &option;
            break;
        case OPTION_JOINED:
            if (length > spelled && begins_with(argument, option.spelling))
                return &option;
            break;
        case OPTION_VALUE:
            if (begins_with(argument, option.spelling))
                return &option;
            break;
        }
    }
    return nullptr;
}

// Whether the argument is an option whose value is the next argument (-I DIR, -o FILE).
static int value_follows(const char *argument)
{
    const option_entry *option = find_option(argument);
    return option && option->form == OPTION_VALUE && strlen(argument) == strlen(option->spelling);
}

// -DNAME=VALUE as the text of #DEFINE NAME VALUE, "" when it names nothing.
static std::string define_option(const char *argument)
{
    std::string text = argument + 2;
    size_t equals = text.find('=');
    if (equals == 0)
        return std::string();
    if (equals != std::string::npos)
        text[equals] = ' ';
    return text;
}

// --fill=XX or --name=NAME, with a value or not.
static int is_device_option(const char *argument)
{
    return begins_with(argument, "--FILL=") || begins_with(argument, "--NAME=");
}

// Takes the defines and include folders from the arguments as typed (before they are
// upper-cased), and reports each argument that no option takes; the run goes on.
static void scan_options(int argc, char **argv)
{
    std::vector<std::string> defines;
    std::vector<std::string> folders;
    for (int i = flag_start(argc, argv); i < argc; i++) {
        const option_entry *option = find_option(argv[i]);
        if (option && option->form == OPTION_JOINED && strcmp(option->spelling, "-D") == 0) {
            std::string define = define_option(argv[i]);
            if (!define.empty()) {
                defines.push_back(define);
                continue;
            }
            option = nullptr;
        }
        if (!option && is_device_option(argv[i]))
            continue;   // --fill= or --name= with no value: refused when the outputs are taken
        if (!option) {
            fprintf(stderr, "Unknown option %s ignored.\n", argv[i]);
            continue;
        }
        if (option->form != OPTION_VALUE)
            continue;
        const char *value = argv[i] + strlen(option->spelling);
        if (*value == '\0') {
            if (i + 1 == argc) {
                if (strcmp(option->spelling, "-O") != 0)   // a -o without its file stops the run
                    fprintf(stderr, "Option %s lacks its value; ignored.\n", argv[i]);
                continue;
            }
            value = argv[++i];
        }
        if (strcmp(option->spelling, "-I") == 0)
            folders.push_back(value);
    }
    set_command_defines(defines);
    set_include_folders(folders);
}

// -E is taken before the table is read, so that the table's messages have its form too.
static int asks_for_editor_messages(int argc, char **argv)
{
    for (int i = flag_start(argc, argv); i < argc; i++) {
        if (value_follows(argv[i])) {
            i++;
            continue;
        }
        std::string flag = argv[i];
        upcase(&flag[0]);
        if (flag[0] && flag[1] == 'E')
            return 1;
    }
    return 0;
}

// -L and -D stop after pass 1, which the files of -o cannot: x.lab names the full run's labels.
static int pass_one_only_allowed(const run_options &run)
{
    if (run.named.empty())
        return 1;
    post_console_error("Options -L and -D write pass 1 only and cannot go with -o; "
                       "-o NAME.lab writes the labels of both passes.");
    return 0;
}

// --fill=XX: a byte in hexadecimal, as FF, $FF or 0xFF; -1 when it is none.
static int fill_byte(const char *text)
{
    if (*text == '$')
        text++;
    else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    size_t digits = strspn(text, "0123456789abcdefABCDEF");
    if (digits == 0 || digits > 2 || text[digits] != '\0')
        return -1;
    return (int)strtol(text, nullptr, 16);
}

// Takes -o, --fill and --name from the arguments as typed, before anything is opened; returns 0
// after saying why when one of them cannot be used.
static int scan_device_options(int argc, char **argv, int first_flag, run_options &run)
{
    for (int i = first_flag; i < argc; i++) {
        static const size_t value_start = strlen("--FILL=");   // as of "--NAME="
        if (begins_with(argv[i], "--FILL=")) {
            run.outputs.fill = fill_byte(argv[i] + value_start);
            if (run.outputs.fill < 0) {
                post_console_error("Option %s: the fill is a byte in hexadecimal, as FF, $FF or "
                                   "0xFF.", argv[i]);
                return 0;
            }
            continue;
        }
        if (begins_with(argv[i], "--NAME=")) {
            run.outputs.program_name = argv[i] + value_start;
            if (run.outputs.program_name.empty()) {
                post_console_error("Option --name= names nothing.");
                return 0;
            }
            continue;
        }
        const option_entry *option = find_option(argv[i]);
        if (option && option->form == OPTION_VALUE) {
            const char *value = argv[i] + strlen(option->spelling);
            if (*value == '\0' && i + 1 < argc)
                value = argv[++i];
            if (strcmp(option->spelling, "-O") != 0)
                continue;
            if (*value == '\0') {
                post_console_error("Option -o lacks its output file name.");
                return 0;
            }
            run.named.push_back(output_file{value, output_form_of(value)});
        }
    }
    std::string problem = check_device_names(run.named, run.outputs.program_name);
    if (problem.empty())
        return 1;
    post_console_error("Cannot write %s.", problem.c_str());
    return 0;
}

// The flags' arguments, without the values of options and without -DNAME defines.
static std::vector<const char *> flag_arguments(int argc, char **argv, int first_flag)
{
    std::vector<const char *> flags;
    for (int i = first_flag; i < argc; i++) {
        if (value_follows(argv[i])) {
            i++;
            continue;
        }
        if (argv[i][0] == '-' && argv[i][1] == 'D' && argv[i][2] != '\0')
            continue;
        flags.push_back(argv[i]);
    }
    return flags;
}

// Every file the flags and the -o options ask the run to write, known before anything is
// opened. With -o the binary is written only when the second argument names it.
static std::vector<std::string> output_names(const std::vector<const char *> &flags,
                                             int first_flag, const run_options &run)
{
    std::string letters;
    for (const char *flag : flags)
        letters += flag[0] ? flag[1] : '\0';
    std::vector<std::string> names;
    if (letters.find_first_of("LD") != std::string::npos) {
        names.push_back(run.base_name + "lab");
    } else {
        if (first_flag == 3 || run.named.empty())
            names.push_back(run.output_name);
        if (letters.find('T') != std::string::npos)
            names.push_back(run.base_name + "lst");
        if (letters.find('H') != std::string::npos)
            names.push_back(run.base_name + "hex");
    }
    for (const output_file &file : run.named)
        names.push_back(file.name);
    if (letters.find('S') != std::string::npos)
        names.push_back("stats.txt");
    return names;
}

// Takes each flag by the second character of its argument (-E is already taken); returns 0
// when a file it asks for cannot be created.
static int scan_flags(const std::vector<const char *> &flags, run_options &run)
{
    for (const char *flag : flags) {
        char letter = flag[0] ? flag[1] : '\0';
        switch (letter) {
        case 'D':
            if (!pass_one_only_allowed(run))
                return 0;
            printf("Treating defines as labels.\n");
            run.defines = 1;
            run.second_pass = 0;
            if (!open_label_file(run))
                return 0;
            break;
        case 'L':
            if (!pass_one_only_allowed(run))
                return 0;
            run.labels = 1;
            run.second_pass = 0;
            if (!open_label_file(run))
                return 0;
            break;
        case 'H':
            run.hex = 1;
            break;
        case 'S':
            run.statistics = 1;
            break;
        case 'T':
            run.listing = 1;
            break;
        case 'W':
            set_warnings(0);
            break;
        case '-':
            if (strcmp(flag, "--CASE-SENSITIVE") == 0)
                set_case_sensitive(1);
            break;
        }
    }
    return 1;
}

static int open_listing(run_options &run)
{
    std::string name = run.base_name + "lst";
    FILE *listing = open_output(name, "wb");
    if (!listing) {
        post_console_error("Failed to open listing file \"%s\".", name.c_str());
        return 0;
    }
    start_listing(listing);
    return 1;
}

static int open_hex(run_options &run)
{
    std::string name = run.base_name + "hex";
    FILE *hex = open_output(name, "wb");
    if (!hex) {
        post_console_error("Failed to open hex file \"%s\".", name.c_str());
        return 0;
    }
    run.outputs.hex = hex;
    return 1;
}

static void run_pass(FILE *source, int first)
{
    begin_pass(first);
    printf(first ? "Pass 1 ...\n" : "Pass 2 ...\n");
    do_pass(source);
    end_message_pass();
    if (!run_stopped())
        printf("Done.\n");
}

// With -o or --fill, every output is written at the end from memory, the listing too: the
// binary of the second argument (or <base>bin without -o), <base>lst, <base>hex, then the -o
// files. Returns 0 when one would overwrite the source.
static int list_outputs(run_options &run, int first_flag)
{
    std::vector<output_file> &files = run.outputs.files;
    if (first_flag == 3 || run.named.empty())
        files.push_back(output_file{run.output_name, FORM_BINARY});
    if (run.listing)
        files.push_back(output_file{run.base_name + "lst", FORM_LISTING});
    if (run.hex)
        files.push_back(output_file{run.base_name + "hex", FORM_HEX});
    files.insert(files.end(), run.named.begin(), run.named.end());
    if (!outputs_clear(run))
        return 0;
    int listed = 0;
    for (const output_file &file : files)
        listed = listed || file.form == FORM_LISTING;
    if (listed) {
        run.outputs.listing = open_memstream(&run.outputs.listing_text, &run.outputs.listing_size);
        if (!run.outputs.listing) {
            post_console_error("Failed to gather the listing in memory.");
            return 0;
        }
        start_listing(run.outputs.listing);
    }
    return 1;
}

// Creates the binary image unless -L or -D cancelled it, then the listing and the Intel HEX
// file; returns 0 when one cannot be created, and the files already opened are then removed by
// close_run, so that the older outputs stay as they were.
static int open_outputs(run_options &run, int first_flag)
{
    if (!run.second_pass)
        return 1;
    if (!run.named.empty() || run.outputs.fill >= 0)
        return list_outputs(run, first_flag);
    if (!outputs_clear(run))
        return 0;
    run.outputs.binary = open_output(run.output_name, "wb");
    if (!run.outputs.binary) {
        // without -E this message has never ended its line
        if (editor_messages)
            post_console_error("Failed to open output file \"%s\".", run.output_name.c_str());
        else
            printf("Failed to open output file \"%s\".", run.output_name.c_str());
        return 0;
    }
    if (run.listing && !open_listing(run))
        return 0;
    return run.hex ? open_hex(run) : 1;
}

// Works out the file names from the arguments and opens the outputs the flags ask for.
static int prepare_run(int argc, char **argv, run_options &run)
{
    run.input_name = argv[1];
    split_name(argv[1], run);
    int first_flag = flag_start(argc, argv);
    run.output_name = first_flag == 3 ? std::string(argv[2]) : run.base_name + "bin";
    reset_listing();
    if (!scan_device_options(argc, argv, first_flag, run))
        return 0;
    for (int i = 2; i < argc; i++)
        upcase(argv[i]);   // the output name was copied first and keeps its case
    std::vector<const char *> flags = flag_arguments(argc, argv, first_flag);
    run.output_names = output_names(flags, first_flag, run);
    return scan_flags(flags, run) && open_outputs(run, first_flag);
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        print_usage();
        return 0;
    }
    if (asks_for_help(argc, argv)) {
        print_help();
        return 0;
    }
    if (asks_for_version(argc, argv)) {
        print_version();
        return 0;
    }
    printf("Tolvern's Assembler, June 2006\n");
    set_editor_messages(asks_for_editor_messages(argc, argv));
    scan_options(argc, argv);
    reset_listing();   // the reporter has its listing from the first message on
    std::string table_name;
    FILE *table = open_table(table_name);
    if (!table) {
        post_console_error("Unable to located TASM80.TAB.");
        return 1;
    }
    begin_message_pass();
    load_table(table, table_name);
    end_message_pass();
    fclose(table);

    FILE *source = open_readable(argv[1], "rb");
    if (!source) {
        post_console_error("Couldn't open input file.");
        return 1;
    }
    run_options run;
    run.outputs.source = source;
    run.table_name = table_name;
    if (!prepare_run(argc, argv, run)) {
        close_run(run.outputs);
        return 1;
    }
    read_file(argv[1], source);
    run.outputs.labels = run.labels;
    run.outputs.defines = run.defines;
    run.outputs.statistics = run.statistics;

    run_pass(source, 1);
    if (run.second_pass && !run_stopped())
        run_pass(source, 0);
    return finish_run(run.outputs);
}
