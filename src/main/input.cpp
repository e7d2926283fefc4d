#include "assembler.h"

#include <new>
#include <utility>

int (*ingetc)(FILE *file);
expansion_node *expansion_buf;
int expansion_depth;
std::string linebuf;
size_t cchar;
int32_t line_number;
FILE *current_file;
std::string current_file_name;

// A push met the depth limit: pushes are refused quietly until the stack is empty again.
static int expansion_runaway;
// Characters the current source line has spent of MAX_LINE_EXPANSION; above it, the line's
// budget is spent and everything it would pay for is refused until the next line.
static size_t line_work;

int reading_file()
{
    return ingetc == file_ingetc;
}

// The texts move into the saved state rather than being copied: a physical line holding many
// includes would otherwise be copied once for each.
reader_state save_reader()
{
    return reader_state{ingetc, current_file, std::move(current_file_name), line_number,
                        std::move(linebuf), cchar, line_work};
}

void restore_reader(reader_state state)
{
    ingetc = state.ingetc;
    current_file = state.file;
    current_file_name = std::move(state.file_name);
    line_number = state.line_number;
    linebuf = std::move(state.linebuf);
    cchar = state.cchar;
    line_work = state.line_work;
}

void read_file(const char *name, FILE *file)
{
    restore_reader(reader_state{file_ingetc, file, name, 0, std::string(), 0, 0});
}

void rewind_reader(FILE *file)
{
    line_number = 0;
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
    int c = fgetc(file);
    if (c == EOF)
        return -1;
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
        return !file || feof(file) || ferror(file);
    expansion_node *top = expansion_buf;
    return !top || top->read_pos >= (int32_t)top->chars.size();
}

// Gives back the character just read, so that the next read returns it again.
static void unread(FILE *file, int c)
{
    if (c == -1)
        return;
    if (reading_file()) {
        ungetc(c, file);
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
    unread(file, c);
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

// The characters of a logical line from the top node's text, taken in one stretch (a string
// source has no unbreak state); returns the character that ended the line, or -1 at the end.
static int string_line(std::string &line)
{
    expansion_node *top = expansion_buf;
    const std::string &chars = top->chars;
    size_t start = top->read_pos;
    size_t i = start;
    int in_double = 0;
    int previous = -1;
    int c = -1;
    for (; i < chars.size(); i++) {
        c = (unsigned char)chars[i];
        if (c == '\r' || c == '\n')
            break;
        if ((c == '\\' || c == ';') && !in_double)
            break;
        if (c == '"' && previous != '\\')
            in_double = !in_double;
        previous = c;
    }
    line.append(chars, start, i - start);
    if (i == chars.size())
        c = -1;
    else
        i++;
    top->read_pos = (int32_t)i;
    return c;
}

// The characters of a logical line from the file, up to the one that ends it.
static int file_line(FILE *file, std::string &line)
{
    int in_double = 0, unbreak = 0, def_matched = -1;
    int previous = -1;
    int c;
    for (;;) {
        c = ingetc(file);
        if (c == '\r' || c == '\n' || c == -1)
            break;
        if ((c == '\\' || c == ';') && !in_double && !unbreak)
            break;
        if (c == '"' && previous != '\\')
            in_double = !in_double;
        line.push_back((char)c);
        previous = c;
        def_matched = follow_def(def_matched, c, &unbreak);
    }
    return c;
}

// Reads one logical line into line. It ends at a line end, or outside double quotes and the
// unbreak state at a '\' (the physical line goes on) or a ';' (the comment is skipped).
int get_line(FILE *file, std::string &line)
{
    if (infeof(file))
        return 0;
    line.clear();
    int c = reading_file() ? file_line(file, line) : string_line(line);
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

void start_line_work()
{
    line_work = 0;
}

// Pays for characters out of the current line's budget. The first charge it cannot pay is
// reported; from then on every charge of the line is refused quietly.
int charge_line_work(size_t characters)
{
    if (line_work > (size_t)MAX_LINE_EXPANSION)
        return 1;
    if (characters <= (size_t)MAX_LINE_EXPANSION - line_work) {
        line_work += characters;
        return 0;
    }
    line_work = (size_t)MAX_LINE_EXPANSION + 1;
    post_error("Expansion of this line exceeds %d characters.", MAX_LINE_EXPANSION);
    return 1;
}

// Decides every refusal of a push of size characters. A text that expands itself twice would
// take 2^depth pushes even with the depth limited, so once the limit is met every push is
// refused until the outermost expansion is done; once the line's budget is spent, every push of
// the line is.
static int push_refused(int kind, const char *name, size_t size)
{
    if (line_work > (size_t)MAX_LINE_EXPANSION)
        return 1;
    if (expansion_runaway || expansion_depth >= MAX_EXPANSION_DEPTH) {
        if (!expansion_runaway)
            report_runaway(kind, name);
        expansion_runaway = 1;
        return 1;
    }
    return charge_line_work(size);
}

int expansion_refused(int kind, const char *name)
{
    return push_refused(kind, name, 0);
}

static int push_expansion(const char *text)
{
    if (!text)
        text = "";
    if (push_refused(EXPAND_TEXT, nullptr, strlen(text)))
        return 1;
    expansion_node *node = new (std::nothrow) expansion_node;
    if (!node) {
        post_error("Couldn't allocate expansion memory.");
        return 1;
    }
    node->saved_ingetc = ingetc;
    node->link = expansion_buf;
    node->read_pos = 0;
    node->chars = text;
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
