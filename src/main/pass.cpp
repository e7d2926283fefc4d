#include "assembler.h"

#include <cstdarg>

int32_t program_counter;
int pass_one;
FILE *output_file;
FILE *tabFile;
FILE *tabBackup;
int (*tfputc)(int byte, FILE *output);
int list_bytes;
std::string current_extention;

static int include_depth;         // source files being assembled inside the main one
// Set after an included source file when its including line was listed in full before the file
// and nothing of that line follows, so that its text is not listed a second time.
static int include_line_listed;

void advance_counter(int32_t count)
{
    program_counter = (int32_t)((uint32_t)program_counter + (uint32_t)count);
}

static void write_prefix(int32_t line)
{
    fprintf(tabFile, "%5d %04x: ", line, (unsigned)program_counter);
    list_bytes = 0;
}

// Whether a listing is being written at this moment.
static int listing_on()
{
    return tabFile && !pass_one;
}

int plain_fputc(int byte, FILE *output)
{
    if (output)
        fputc(byte, output);
    return byte;
}

int tabfputc(int byte, FILE *output)
{
    if (output)
        fputc(byte, output);
    if (!tabFile)
        return byte;
    if (list_bytes == 4) {
        fputs("\n            ", tabFile);
        list_bytes = 0;
    }
    fprintf(tabFile, "%02X ", byte & 0xFF);
    list_bytes++;
    return byte;
}

void tabinsert(const char *format, ...)
{
    if (!tabFile)
        return;
    va_list values;
    va_start(values, format);
    vfprintf(tabFile, format, values);
    va_end(values);
    fputs("\n            ", tabFile);
}

static int only_blanks(const std::string &text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

static int ends_a_line(const std::string &text)
{
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// Finishes a listing entry: the empty byte columns, then the line as it stood in the file, every
// byte of it (a zero byte does not cut off its line end).
static void list_text(const std::string &text)
{
    if (only_blanks(text)) {
        fputc('\n', tabFile);
        return;
    }
    for (int column = list_bytes; column < 4; column++)
        fputs("-  ", tabFile);
    fwrite(text.data(), 1, text.size(), tabFile);
}

void do_pass(FILE *source, FILE *output)
{
    // a .NOLIST left in force by pass 1 must not hide the listing of pass 2
    if (!pass_one && include_depth == 0 && tabBackup) {
        tabFile = tabBackup;
        tfputc = tabfputc;
    }
    if (listing_on())
        write_prefix(1);
    list_bytes = 0;
    line_number = 0;
    int32_t last_listed = 0;
    rewind(source);
    std::string line;
    while (get_line(source, line)) {
        if (line.c_str()[0] != '\0')
            do_assemble_line(output, line.data());
        if (pass_one)
            flush_parse_errors();
        else
            show_parse_errors();
        int at_end = infeof(source);
        int listed_already = include_line_listed;
        include_line_listed = 0;
        if (!listing_on())
            continue;
        if (line_number == last_listed && !(ingetc == file_ingetc && at_end))
            continue;
        // a skipped block or a macro body, listed as it was read, ended among the statements of
        // a physical line: that line gets its entry once it is finished
        if (cchar > 0 && line_number > last_listed) {
            last_listed = line_number;
            write_prefix(line_number + 1);
            continue;
        }
        if (line_number <= last_listed + 1 && !listed_already)
            list_text(linebuf);
        last_listed = line_number;
        if (!at_end)
            write_prefix(line_number + 1);
    }
}

// Lists the including line as a whole entry before the included file's lines follow.
void list_include_line()
{
    // in the middle of a physical line (a statement ended by '\') only its start is known
    std::string text = linebuf.substr(0, cchar ? cchar : linebuf.size());
    if (!ends_a_line(text))
        text += '\n';
    for (int column = list_bytes; column < 4; column++)
        fputs("-  ", tabFile);
    fwrite(text.data(), 1, text.size(), tabFile);
}

// Whether statements may follow the include on its line: the rest of the physical line, or the
// rest of an expansion that the include came from.
static int line_goes_on()
{
    if (cchar > 0)
        return 1;
    if (ingetc == file_ingetc)
        return 0;
    for (expansion_node *node = expansion_buf; node; node = node->link)
        if (node->read_pos < (int32_t)node->chars.size())
            return 1;
    return 0;
}

// After the included file: what follows on the including line gets an entry of its own.
void resume_include_line()
{
    if (line_goes_on())
        write_prefix(statement_line());
    else
        include_line_listed = 1;
}

// Runs the nested pass over file with the reading state of the including file put aside.
static void nested_pass(const char *name, FILE *file, FILE *output, int listed)
{
    std::string saved_name = current_file_name;
    FILE *saved_file = current_file;
    int32_t saved_line = line_number;
    int (*saved_ingetc)(FILE *) = ingetc;
    // the including line goes on collecting its text after the included file is done
    std::string saved_linebuf = linebuf;
    size_t saved_cchar = cchar;
    linebuf.clear();
    cchar = 0;
    current_file_name = name;
    current_file = file;
    ingetc = file_ingetc;
    include_depth++;
    do_pass(file, output);
    include_depth--;
    if (listed && listing_on() && !only_blanks(linebuf) && !ends_a_line(linebuf))
        fputc('\n', tabFile);   // the included file's last line had no line end
    current_file_name = saved_name;
    current_file = saved_file;
    line_number = saved_line;
    ingetc = saved_ingetc;
    linebuf = saved_linebuf;
    cchar = saved_cchar;
}

void assemble_file(const char *name, FILE *output)
{
    if (include_depth >= MAX_INCLUDE_DEPTH) {
        post_error("Couldn't include %s: source files are nested more than %d deep.", name,
                   MAX_INCLUDE_DEPTH);
        return;
    }
    FILE *file = fopen(name, "rb");
    // a folder opens like a file, but its first read fails
    if (file && fgetc(file) == EOF && ferror(file)) {
        fclose(file);
        file = nullptr;
    }
    if (!file) {
        post_console_error("Couldn't find file %s.", name);
        return;
    }
    int listed = listing_on();
    if (listed)
        list_include_line();
    nested_pass(name, file, output, listed);
    fclose(file);
    if (listed && listing_on())
        resume_include_line();
}
