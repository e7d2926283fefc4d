#include "assembler.h"

#include <utility>

int32_t program_counter;
int pass_one;
FILE *output_file;
std::string current_extention;

static int include_depth;         // source files being assembled inside the main one

void advance_counter(int32_t count)
{
    program_counter = (int32_t)((uint32_t)program_counter + (uint32_t)count);
}

void do_pass(FILE *source, FILE *output)
{
    line_listing listing;
    begin_pass_listing(listing, include_depth == 0);
    rewind_reader(source);
    std::string line;
    while (get_line(source, line)) {
        // each line read from the file has a budget of its own; an included file's lines too,
        // and the including line gets back what it had left when the file is done
        start_line_work();
        if (line.c_str()[0] != '\0')
            do_assemble_line(output, line.data());
        if (pass_one)
            flush_parse_errors();
        else
            show_parse_errors();
        list_line_end(listing, infeof(source));
    }
}

// Runs the nested pass over file with the reading state of the including file put aside.
static void nested_pass(const char *name, FILE *file, FILE *output, int listed)
{
    // the including line goes on collecting its text after the included file is done
    reader_state saved = save_reader();
    read_file(name, file);
    include_depth++;
    do_pass(file, output);
    include_depth--;
    list_included_end(listed);
    restore_reader(std::move(saved));
}

void assemble_file(const char *name, FILE *output)
{
    if (include_depth >= MAX_INCLUDE_DEPTH) {
        post_error("Couldn't include %s: source files are nested more than %d deep.", name,
                   MAX_INCLUDE_DEPTH);
        return;
    }
    FILE *file = open_readable(name, "rb");
    if (!file) {
        post_console_error("Couldn't find file %s.", name);
        return;
    }
    int listed = list_include_start();
    nested_pass(name, file, output, listed);
    fclose(file);
    resume_include_line(listed);
}
