#include "assembler.h"

// The usage text uses code page 437 box-drawing characters.
static const char usage_text[] =
    "Tolvern's assembler.  assembler <input file> [output file] [flags]\n"
    "  \xD4\xCD\xCD [flags] : -T -L -D\n"
    "\t\xC6\xCD\xCD -T : Generate Table (listing) file.\n"
    "\t\xC6\xCD\xCD -L : Generate Label file.\n"
    "\t\xC6\xCD\xCD -S : Generate code Statistics file.\n"
    "\t\xD4\xCD\xCD -D : Generate label file from Defines.\n"
    "June 2006, Version 1.1\n";

struct run_options {
    std::string input_name;              // argument 1, as typed
    std::string base_name;               // input name up to and including the dot split_name finds
    std::string output_name;             // the binary image's name
    int listing = 0;                     // -T
    int labels = 0;                      // -L
    int defines = 0;                     // -D
    int statistics = 0;                  // -S
    int second_pass = 1;                 // cleared by -L and -D, which also cancel the binary
    FILE *label_file = nullptr;          // base name + "lab", opened by -L or -D
};

// Only a table line whose first character after blanks is a letter A to Z is an instruction.
static int is_table_line(const char *text)
{
    const char *first = text + strspn(text, " \t");
    return *first >= 'A' && *first <= 'Z';
}

// Reads the instruction table like a source file, reporting each line's problems with it.
static void load_table(FILE *table)
{
    read_file("TASM80.TAB", table);
    command_set.clear();
    cmd_inf.clear();
    total_commands = 0;
    total_mnemonics = 0;
    std::string line;
    while (get_line(table, line)) {
        start_line_work();
        fit_string(line);
        if (is_table_line(line.c_str()))
            add_instruction(&line[0]);
        show_parse_errors();
    }
}

// The base name ends at the first '.' of the part after the last '/', so a dot in a folder
// name does not split the path.
static void split_name(const std::string &name, run_options &run)
{
    size_t slash = name.rfind('/');
    size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot == std::string::npos) {
        run.base_name = name;
        current_extention.clear();
        return;
    }
    run.base_name = name.substr(0, dot + 1);
    current_extention = name.substr(dot + 1);
}

// Whether an output would be created over the source itself (prog.lst -T, prog.z80 prog.z80),
// which would destroy it before it is read; says so when it would.
static int is_input(const std::string &name, const run_options &run)
{
    if (name != run.input_name)
        return 0;
    post_console_error("Output file \"%s\" would overwrite the input file.", name.c_str());
    return 1;
}

static int open_label_file(run_options &run)
{
    if (run.label_file)
        fclose(run.label_file);
    std::string name = run.base_name + "lab";
    if (is_input(name, run))
        return 0;
    run.label_file = fopen(name.c_str(), "w");
    if (run.label_file)
        return 1;
    post_console_error("Failed to open label file \"%s\".", name.c_str());
    return 0;
}

// Takes each flag by the second character of its argument; returns 0 when a file it asks for
// cannot be created.
static int scan_flags(int argc, char **argv, int first_flag, run_options &run)
{
    for (int i = first_flag; i < argc; i++) {
        char letter = argv[i][0] ? argv[i][1] : '\0';
        switch (letter) {
        case 'D':
            printf("Treating defines as labels.\n");
            run.defines = 1;
            run.second_pass = 0;
            if (!open_label_file(run))
                return 0;
            break;
        case 'L':
            run.labels = 1;
            run.second_pass = 0;
            if (!open_label_file(run))
                return 0;
            break;
        case 'S':
            run.statistics = 1;
            break;
        case 'T':
            run.listing = 1;
            break;
        }
    }
    return 1;
}

static int open_listing(const run_options &run)
{
    std::string name = run.base_name + "lst";
    if (is_input(name, run))
        return 0;
    FILE *listing = fopen(name.c_str(), "wb");
    if (!listing) {
        post_console_error("Failed to open listing file \"%s\".", name.c_str());
        return 0;
    }
    start_listing(listing);
    return 1;
}

// Both passes start with no defines but "KOVRA", no reusable labels and the statement cache
// read from its start; labels and the instruction table carry over.
static void run_pass(FILE *source, int first)
{
    reset_defines();
    last_define.clear();
    total_reusables = 0;
    program_counter = 0;
    cache_index = 0;
    pass_one = first;
    printf(first ? "Pass 1 ...\n" : "Pass 2 ...\n");
    do_pass(source, output_file);
    printf("Done.\n");
}

// Each define's contents evaluated as a label value, in the order of names; blank contents
// count as 1. An evaluation may add or remove defines, so each step looks up the next name.
static void write_defines(FILE *label_file)
{
    for (auto next = define_index.begin(); next != define_index.end();) {
        std::string name = define_array[next->second].name;
        std::string contents = define_array[next->second].contents;
        printf("#define %s %s\n", name.c_str(), contents.c_str());
        start_line_work();   // each evaluation is paid for like a source line
        int32_t value = next_char(&contents[0]) ? parse_string(contents.c_str()) : 1;
        printf("Value: %.4X\n", (unsigned)value);
        if (current_parse_error != 0)
            printf("Had trouble with \"%s\".\n", name.c_str());
        else
            fprintf(label_file, "%s = $%.4X\n", name.c_str(), (unsigned)value);
        flush_parse_errors();
        next = define_index.upper_bound(name);
    }
}

static void write_labels(FILE *label_file)
{
    for (const auto &entry : label_index) {
        const label_entry &label = label_array[entry.second];
        fprintf(label_file, "%s = $%.4x\n", label.name.c_str(), (unsigned)label.value);
    }
}

static void write_statistics()
{
    FILE *stats = fopen("stats.txt", "w");
    if (!stats) {
        post_console_error("Failed to open statistics file \"stats.txt\".");
        return;
    }
    for (int i = 0; i < total_mnemonics; i++) {
        const mnemonic_entry &record = cmd_inf[i];
        fprintf(stats, "****** %s group *******\n", record.name.c_str());
        for (int j = record.first; j < record.first + record.count; j++) {
            const instruction_entry &entry = command_set[j];
            if (entry.uses != 0)
                fprintf(stats, "%s %6s\t%d\n", record.name.c_str(), entry.args.c_str(),
                        (int)entry.uses);
        }
    }
    fclose(stats);
}

static void close_files(FILE *source, run_options &run)
{
    fclose(source);
    if (output_file)
        fclose(output_file);
    close_listing();
    if (run.label_file)
        fclose(run.label_file);
    output_file = nullptr;
}

// Creates the binary image unless -L or -D cancelled it, then the listing; returns 0 when one
// cannot be created.
static int open_outputs(const run_options &run)
{
    if (!run.second_pass)
        return 1;
    if (is_input(run.output_name, run))
        return 0;
    output_file = fopen(run.output_name.c_str(), "wb");
    if (!output_file) {
        printf("Failed to open output file \"%s\".", run.output_name.c_str());
        return 0;
    }
    return run.listing ? open_listing(run) : 1;
}

// Works out the file names from the arguments and opens the outputs the flags ask for.
static int prepare_run(int argc, char **argv, run_options &run)
{
    run.input_name = argv[1];
    split_name(argv[1], run);
    int first_flag = 2;
    if (argc > 2 && argv[2][0] != '-') {
        run.output_name = argv[2];
        first_flag = 3;
    } else {
        run.output_name = run.base_name + "bin";
    }
    reset_listing();
    output_file = nullptr;
    for (int i = 2; i < argc; i++)
        upcase(argv[i]);   // the output name was copied first and keeps its case
    return scan_flags(argc, argv, first_flag, run) && open_outputs(run);
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fputs(usage_text, stdout);
        return 0;
    }
    printf("Tolvern's Assembler, June 2006\n");
    FILE *table = open_readable("TASM80.TAB", "r");
    if (!table) {
        printf("Unable to located TASM80.TAB.\n");
        return 1;
    }
    load_table(table);
    fclose(table);

    FILE *source = open_readable(argv[1], "rb");
    if (!source) {
        post_console_error("Couldn't open input file.");
        return 1;
    }
    run_options run;
    if (!prepare_run(argc, argv, run)) {
        close_files(source, run);
        return 1;
    }
    read_file(argv[1], source);

    run_pass(source, 1);
    if (run.second_pass)
        run_pass(source, 0);
    if (run.defines && total_defines != 0)
        write_defines(run.label_file);
    if (run.labels && total_labels != 0)
        write_labels(run.label_file);
    if (run.statistics)
        write_statistics();
    close_files(source, run);
    return total_errors > 0 ? 1 : 0;
}
