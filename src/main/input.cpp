#include "assembler.h"

#include <new>

int (*ingetc)(FILE *file);
expansion_node *expansion_buf;
int expansion_depth;
std::string linebuf;
size_t cchar;
int32_t line_number;
FILE *current_file;
std::string current_file_name;

// Characters of the file read ahead and given back, the next one last: file_ingetc hands them
// out again before it reads the stream.
static std::string read_ahead;

// A push met the depth limit: pushes are refused quietly until the stack is empty again.
static int expansion_runaway;

int reading_file()
{
    return ingetc == file_ingetc;
}

reader_state save_reader()
{
    return reader_state{ingetc, current_file, current_file_name, line_number, linebuf, cchar,
                        read_ahead};
}

void restore_reader(const reader_state &state)
{
    ingetc = state.ingetc;
    current_file = state.file;
    current_file_name = state.file_name;
    line_number = state.line_number;
    linebuf = state.linebuf;
    cchar = state.cchar;
    read_ahead = state.read_ahead;
}

void read_file(const char *name, FILE *file)
{
    restore_reader(reader_state{file_ingetc, file, name, 0, std::string(), 0, std::string()});
}

void rewind_reader(FILE *file)
{
    line_number = 0;
    read_ahead.clear();
    rewind(file);
}

// Tries the first byte too: a folder opens like a file on some systems but gives nothing, and
// must count as a file that cannot be opened.
FILE *open_readable(const char *name, const char *mode)
{
    FILE *file = fopen(name, mode);
    if (!file)
        return nullptr;
    int c = fgetc(file);
    if (c == EOF && ferror(file)) {
        fclose(file);
        return nullptr;
    }
    if (c != EOF)
        ungetc(c, file);
    return file;
}

// Bytes come back as 0 to 255, so only the end of the file reads as -1.
int file_ingetc(FILE *file)
{
    int c;
    if (!read_ahead.empty()) {
        c = (unsigned char)read_ahead.back();
        read_ahead.pop_back();
    } else {
        c = fgetc(file);
        if (c == EOF)
            return -1;
    }
    linebuf.resize(cchar);
    linebuf.push_back((char)c);
    cchar++;
    return c;
}

int string_ingetc(FILE *)
{
    expansion_node *top = expansion_buf;
    if (!top || top->read_pos >= (int32_t)top->chars.size())
        return -1;
    return (unsigned char)top->chars[top->read_pos++];
}

// A read error ends a file as surely as its end does.
int infeof(FILE *file)
{
    if (reading_file())
        return read_ahead.empty() && (!file || feof(file) || ferror(file));
    expansion_node *top = expansion_buf;
    return !top || top->read_pos >= (int32_t)top->chars.size();
}

// Gives back the character just read, so that the next read returns it again.
static void unread(int c)
{
    if (c == -1)
        return;
    if (reading_file()) {
        read_ahead.push_back((char)c);
        cchar--;
        linebuf.resize(cchar);
    } else {
        expansion_buf->read_pos--;
    }
}

// After a carriage return: a line feed completes the pair, anything else starts the next line.
static void take_line_feed(FILE *file)
{
    int c = ingetc(file);
    if (c == '\n')
        return;
    if (c == -1 && reading_file() && feof(file) && !ferror(file)) {
        // the look-ahead must not hide the empty line that follows a file's last line end
        clearerr(file);
        return;
    }
    unread(c);
}

// Discards a comment up to its line end, which it consumes.
static void skip_comment(FILE *file)
{
    for (;;) {
        int c = ingetc(file);
        if (c == '\n' || c == -1)
            return;
        if (c == '\r') {
            take_line_feed(file);
            return;
        }
    }
}

static void finish_physical_line()
{
    if (!reading_file())
        return;
    line_number++;
    linebuf.resize(cchar);
    cchar = 0;
}

// Follows "DEF" after a '#' read from the file; returns the letters matched so far, or -1 when
// not looking. Three matched letters switch the unbreak state on.
static int follow_def(int matched, int c, int *unbreak)
{
    if (matched >= 0) {
        char upper = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : (char)c;
        if (upper == "DEF"[matched]) {
            if (++matched < 3)
                return matched;
            *unbreak = 1;
        }
    }
    return c == '#' && reading_file() ? 0 : -1;
}

static int is_line_end(int c)
{
    return c == '\r' || c == '\n' || c == -1;
}

// After a ' read outside double quotes: reads the rest of a complete character constant, 'c'
// or '\c', into line behind the quote and returns 1; otherwise gives back what it read and
// returns 0. Inside the constant ';', '\' and '"' are plain characters.
static int read_char_constant(FILE *file, std::string &line)
{
    int taken[3];
    int count = 0;
    int body = 1;
    for (;;) {
        int c = ingetc(file);
        taken[count++] = c;
        if (count == 1 && c == '\\')
            body = 2;
        if (count > body || is_line_end(c))
            break;
    }
    if (count == body + 1 && taken[body] == '\'') {
        line.push_back('\'');
        for (int i = 0; i < count; i++)
            line.push_back((char)taken[i]);
        return 1;
    }
    while (count > 0)
        unread(taken[--count]);
    return 0;
}

// Reads one logical line into line. It ends at a line end, or outside double quotes, character
// constants and the unbreak state at a '\' (the physical line goes on) or a ';' (the comment
// is skipped).
int get_line(FILE *file, std::string &line)
{
    if (infeof(file))
        return 0;
    line.clear();
    int in_double = 0, unbreak = 0, def_matched = -1;
    int previous = -1;
    int c;
    for (;;) {
        c = ingetc(file);
        if (c == '\r' || c == '\n' || c == -1)
            break;
        if ((c == '\\' || c == ';') && !in_double && !unbreak)
            break;
        if (c == '\'' && !in_double && read_char_constant(file, line)) {
            previous = '\'';
            def_matched = -1;
            continue;
        }
        if (c == '"' && previous != '\\')
            in_double = !in_double;
        line.push_back((char)c);
        previous = c;
        def_matched = follow_def(def_matched, c, &unbreak);
    }
    if (c == '\\')
        return 1;
    if (c == ';')
        skip_comment(file);
    else if (c == '\r')
        take_line_feed(file);
    finish_physical_line();
    return 1;
}

// The first push refused in a runaway reports it, in the words of the kind of expansion.
static void report_runaway(int kind, const char *name)
{
    switch (kind) {
    case EXPAND_MACRO:
        post_error("Macro %s nested too deeply.", name);
        break;
    case EXPAND_MACRO_VALUE:
        handle_parse_ec(PE_MACRO, name);
        break;
    default:
        post_error("Expansion nested more than %d levels deep.", MAX_EXPANSION_DEPTH);
        break;
    }
}

// A text that expands itself twice would take 2^depth pushes even with the depth limited, so
// once the limit is met every push is refused until the outermost expansion is done.
int expansion_refused(int kind, const char *name)
{
    if (!expansion_runaway && expansion_depth < MAX_EXPANSION_DEPTH)
        return 0;
    if (!expansion_runaway)
        report_runaway(kind, name);
    expansion_runaway = 1;
    return 1;
}

static int push_expansion(const char *text)
{
    if (expansion_refused(EXPAND_TEXT, nullptr))
        return 1;
    expansion_node *node = new (std::nothrow) expansion_node;
    if (!node) {
        post_error("Couldn't allocate expansion memory.");
        return 1;
    }
    node->saved_ingetc = ingetc;
    node->link = expansion_buf;
    node->read_pos = 0;
    node->chars = text ? text : "";
    expansion_buf = node;
    expansion_depth++;
    ingetc = string_ingetc;
    return 0;
}

static void pop_expansion()
{
    expansion_node *node = expansion_buf;
    if (!node)
        return;
    ingetc = node->saved_ingetc;
    expansion_buf = node->link;
    expansion_depth--;
    if (expansion_depth == 0)
        expansion_runaway = 0;
    delete node;
}

// Mode 1 makes text the current source until it is popped; any other mode pops. Returns 1 when
// the push was refused (the error is posted): then nothing was pushed and no pop is due.
int line_expansion(const char *text, int mode)
{
    if (mode == 1)
        return push_expansion(text);
    pop_expansion();
    return 0;
}

int expansion_left()
{
    for (expansion_node *node = expansion_buf; node; node = node->link)
        if (node->read_pos < (int32_t)node->chars.size())
            return 1;
    return 0;
}

// A statement ended by '\' stands on the physical line still being read, one past line_number.
int32_t statement_line()
{
    return line_number + (cchar > 0 ? 1 : 0);
}
