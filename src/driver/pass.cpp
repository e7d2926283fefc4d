#include "assembler.h"

#include <set>

#include <utility>

static int include_depth;         // source files being assembled inside the main one
static int32_t total_included;    // source files included in this pass
static long included_bytes;       // their bytes, counted against MAX_INCLUDED_BYTES
static std::set<std::string> included_names;   // the source files this pass has read
static long repeated_bytes;       // bytes of files read again, against MAX_REPEATED_INCLUDE_BYTES
static int include_refused;       // an include of this pass met a limit, and said so

void reset_passes()
{
    include_depth = 0;
}

void begin_pass(int first)
{
    begin_image_pass(first);
    reset_defines();
    reset_preop_pass();
    reset_statement_pass();
    start_pass_work();
    reset_blocks();
    close_getc_files();   // each pass opens its GETC files anew
}

void do_pass(FILE *source)
{
    if (include_depth == 0) {
        total_included = 0;
        included_bytes = 0;
        included_names.clear();
        included_names.insert(current_file_name);
        repeated_bytes = 0;
        include_refused = 0;
    }
    size_t outer_blocks = enter_file_blocks();
    line_listing listing;
    begin_pass_listing(listing, include_depth == 0);
    rewind_reader(source);
    std::string line;
    while (get_line(source, line)) {
        // each line read from the file has a budget of its own; an included file's lines too,
        // and the including line gets back what it had left when the file is done
        start_line_work();
        if (line.c_str()[0] != '\0')
            do_assemble_line(line.data());
        if (run_stopped())
            return;
        if (pass_one)
            flush_parse_errors();
        else
            show_parse_errors();
        list_line_end(listing, infeof(source));
    }
    leave_file_blocks(outer_blocks);
}

// Runs the nested pass over file with the reading state of the including file put aside.
static void nested_pass(const char *name, FILE *file, int listed)
{
    // the including line goes on collecting its text after the included file is done
    reader_state saved = save_reader();
    read_file(name, file);
    include_depth++;
    do_pass(file);
    include_depth--;
    if (run_stopped())
        return;
    list_included_end(listed);
    restore_reader(saved);
}

static long file_size(FILE *file)
{
    long size = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : 0;
    rewind(file);
    return size < 0 ? 0 : size;
}

// A file that includes itself twice would be read 2^MAX_INCLUDE_DEPTH times, so the source
// files one pass includes are limited in number and in size, and the files it reads again, as a
// file that includes itself does, more tightly. Only the first refusal of a pass, for any of the
// include limits, is reported: a tree of includes can meet them thousands of times.
static int over_include_limits(const char *name, FILE *file)
{
    long size = file_size(file);
    bool again = included_names.count(name) > 0;
    bool too_many = total_included >= MAX_INCLUDED_FILES;
    bool too_large = size > MAX_INCLUDED_BYTES - included_bytes;
    bool too_often = again && size > MAX_REPEATED_INCLUDE_BYTES - repeated_bytes;
    if (!too_many && !too_large && !too_often) {
        total_included++;
        included_bytes += size;
        if (again)
            repeated_bytes += size;
        else
            included_names.insert(name);
        return 0;
    }
    if (include_refused)
        return 1;
    include_refused = 1;
    if (too_many)
        post_error("Couldn't include %s: more than %d source files included in this pass.", name,
                   MAX_INCLUDED_FILES);
    else if (too_large)
        post_error("Couldn't include %s: included source files exceed %ld bytes in this pass.",
                   name, MAX_INCLUDED_BYTES);
    else
        post_error("Couldn't include %s: files included again exceed %ld bytes in this pass.",
                   name, MAX_REPEATED_INCLUDE_BYTES);
    return 1;
}

void assemble_file(const char *name, FILE *file)
{
    if (include_depth >= MAX_INCLUDE_DEPTH) {
        if (!include_refused)
            post_error("Couldn't include %s: source files are nested more than %d deep.", name,
                       MAX_INCLUDE_DEPTH);
        include_refused = 1;
        if (file)
            fclose(file);
        return;
    }
    if (!file) {
        post_error("Couldn't find file %s.", name);
        return;
    }
    if (over_include_limits(name, file)) {
        fclose(file);
        return;
    }
    int listed = list_include_start();
    nested_pass(name, file, listed);
    fclose(file);
    if (run_stopped())
        return;
    resume_include_line(listed);
}

// Each define's contents evaluated as a label value, in the order of names; blank contents
// count as 1. An evaluation may add or remove defines, so each step looks up the next name.
static void write_defines(FILE *label_file)
{
    start_pass_work();   // the evaluations share one budget, as a pass's lines do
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
    for (int position : labels_in_order()) {
        const label_entry &label = label_array[position];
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

void close_run(run_outputs &outputs)
{
    FILE **files[] = {&outputs.source, &outputs.binary, &outputs.hex, &outputs.label_file};
    for (FILE **file : files) {
        if (*file)
            fclose(*file);
        *file = nullptr;
    }
    close_getc_files();
    close_listing();
}

// The image's files come first; the label file and the statistics follow unless .ERROR ended
// the run.
int finish_run(run_outputs &outputs)
{
    if (outputs.binary)
        write_binary(outputs.binary, image_segments());
    if (outputs.hex)
        write_hex(outputs.hex, image_segments());
    if (!run_stopped()) {
        if (outputs.defines && total_defines != 0)
            write_defines(outputs.label_file);
        if (outputs.labels && total_labels != 0)
            write_labels(outputs.label_file);
        if (outputs.statistics)
            write_statistics();
    }
    close_run(outputs);
    return exit_status();
}
