#include "assembler.h"

#include <set>

#include <utility>

int32_t program_counter;
int pass_one;
FILE *output_file;
std::string current_extention;

static int include_depth;         // source files being assembled inside the main one
static int32_t total_included;    // source files included in this pass
static long included_bytes;       // their bytes, counted against MAX_INCLUDED_BYTES
static std::set<std::string> included_names;   // the source files this pass has read
static long repeated_bytes;       // bytes of files read again, against MAX_REPEATED_INCLUDE_BYTES
static int include_refused;       // an include of this pass met a limit, and said so

void advance_counter(int32_t count)
{
    program_counter = (int32_t)((uint32_t)program_counter + (uint32_t)count);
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
        if (pass_one)
            flush_parse_errors();
        else
            show_parse_errors();
        list_line_end(listing, infeof(source));
    }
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
    resume_include_line(listed);
}
