#include "assembler.h"

#include <new>

int (*ingetc)(FILE *file);
expansion_node *expansion_buf;
int expansion_depth;
int expansion_runaway;
std::string linebuf;
size_t cchar;
int32_t line_number;
FILE *current_file;
std::string current_file_name;

// Pushes that made no node (too deep, or no memory) and are not popped yet. While there are any,
// the current source is an empty string, so the caller's reading ends at once and its pop
// undoes the refusal instead of taking someone else's node.
static int refused_pushes;
static int (*refused_ingetc)(FILE *file);   // the source to go back to after the last refusal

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
    if (refused_pushes > 0 || !top || top->read_pos >= (int32_t)top->chars.size())
        return -1;
    return (unsigned char)top->chars[top->read_pos++];
}

// A read error ends a file as surely as its end does.
int infeof(FILE *file)
{
    if (ingetc == file_ingetc)
        return !file || feof(file) || ferror(file);
    expansion_node *top = expansion_buf;
    return refused_pushes > 0 || !top || top->read_pos >= (int32_t)top->chars.size();
}

// Gives back the character just read, so that the next read returns it again.
static void unread(FILE *file, int c)
{
    if (c == -1)
        return;
    if (ingetc == file_ingetc) {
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
    if (c == -1 && ingetc == file_ingetc && feof(file) && !ferror(file)) {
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
    if (ingetc != file_ingetc)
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
    return c == '#' && ingetc == file_ingetc ? 0 : -1;
}

// Reads one logical line into line. It ends at a line end, or outside double quotes and the
// unbreak state at a '\' (the physical line goes on) or a ';' (the comment is skipped).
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

static void refuse_push()
{
    if (refused_pushes == 0)
        refused_ingetc = ingetc;
    refused_pushes++;
    expansion_depth++;
    ingetc = string_ingetc;
}

// A text that expands itself twice would take 2^depth pushes even with the depth limited, so
// once the limit is met every push is refused until the outermost expansion is done.
static int push_expansion(const char *text)
{
    if (expansion_runaway || expansion_depth >= MAX_EXPANSION_DEPTH) {
        if (!expansion_runaway)
            post_error("Expansion nested more than %d levels deep.", MAX_EXPANSION_DEPTH);
        expansion_runaway = 1;
        refuse_push();
        return 1;
    }
    expansion_node *node = new (std::nothrow) expansion_node;
    if (!node) {
        post_error("Couldn't allocate expansion memory.");
        refuse_push();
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
    if (expansion_depth <= 1)
        expansion_runaway = 0;
    if (refused_pushes > 0) {
        refused_pushes--;
        expansion_depth--;
        if (refused_pushes == 0)
            ingetc = refused_ingetc;
        return;
    }
    expansion_node *node = expansion_buf;
    if (!node)
        return;
    ingetc = node->saved_ingetc;
    expansion_buf = node->link;
    expansion_depth--;
    delete node;
}

// Mode 1 makes text the current source until it is popped; any other mode pops. Returns 1 when
// a push was refused (the error is posted; the pop that follows is still due).
int line_expansion(const char *text, int mode)
{
    if (mode == 1)
        return push_expansion(text);
    pop_expansion();
    return 0;
}

// A statement ended by '\' stands on the physical line still being read, one past line_number.
int32_t statement_line()
{
    return line_number + (cchar > 0 ? 1 : 0);
}
