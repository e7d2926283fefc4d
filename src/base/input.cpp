#include "assembler.h"

#include <algorithm>
#include <new>

#include <sys/stat.h>

int (*ingetc)(FILE *file);
expansion_node *expansion_buf;
int expansion_depth;
size_t cchar;
int32_t line_number;
FILE *current_file;
std::string current_file_name;
std::string current_extention;

static file_source source;        // the file being read, in memory

// A push met the depth limit: pushes are refused quietly until the stack is empty again.
static int expansion_runaway;
// Characters the current source line has spent of MAX_LINE_EXPANSION; above it, the line's
// budget is spent and everything it would pay for is refused until the next line.
static size_t line_work;
// Characters the pass has spent of MAX_PASS_EXPANSION, the same way; above it, every charge is
// refused until the next pass.
static size_t pass_work;
static std::vector<std::pair<uint64_t, uint64_t>> written_files;   // device and inode
static int written_file_met;      // an input was one of them

int reading_file()
{
    return ingetc == file_ingetc;
}

// The file's bytes are taken out, not copied: the reader is given another file next.
reader_state save_reader()
{
    return reader_state{ingetc, current_file, std::move(current_file_name), line_number, cchar,
                        line_work, std::move(source)};
}

void restore_reader(reader_state &state)
{
    ingetc = state.ingetc;
    current_file = state.file;
    current_file_name = std::move(state.file_name);
    line_number = state.line_number;
    cchar = state.cchar;
    line_work = state.line_work;
    source = std::move(state.source);
}

void read_file(const char *name, FILE *file)
{
    reader_state fresh{file_ingetc, file, name, 0, 0, 0, file_source{}};
    restore_reader(fresh);
}

void set_current_extention(const std::string &extention)
{
    current_extention = extention;
}

void reset_reader()
{
    current_extention.clear();
    while (expansion_buf)
        line_expansion(nullptr, 0);
    read_file("", nullptr);
    expansion_depth = 0;
    start_line_work();
    written_files.clear();
    written_file_met = 0;
}

// A file that cannot be read twice keeps its text for the next pass.
void rewind_reader(FILE *file)
{
    line_number = 0;
    if (source.kept) {
        std::string text = std::move(source.text);
        source = file_source{};
        source.text = std::move(text);
        source.loaded = 1;
        source.kept = 1;
        return;
    }
    rewind(file);
    source = file_source{};
}

const char *physical_line_text(size_t &length)
{
    size_t end = cchar > 0 ? source.line_start + cchar : source.line_end;
    length = end - source.line_start;
    return source.text.data() + source.line_start;
}

std::string physical_line()
{
    size_t length;
    const char *text = physical_line_text(length);
    return std::string(text, length);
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

int is_special_file(const char *name)
{
    struct stat info;
    return stat(name, &info) == 0 && !S_ISREG(info.st_mode);
}

void set_written_files(const std::vector<std::pair<uint64_t, uint64_t>> &files)
{
    written_files = files;
    written_file_met = 0;
}

int is_written_file(FILE *file)
{
    struct stat info;
    if (written_files.empty() || fstat(fileno(file), &info) != 0)
        return 0;
    for (const auto &written : written_files) {
        if (written.first == (uint64_t)info.st_dev && written.second == (uint64_t)info.st_ino) {
            written_file_met = 1;
            return 1;
        }
    }
    return 0;
}

int met_written_file()
{
    return written_file_met;
}

// The size of a regular file, or -1 for any other.
static long long regular_size(FILE *file)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return (long long)info.st_size;
}

// Reads a regular file of the size given in one step, straight into source.text: the loop of
// blocks after it finds the end, or what the file has grown by.
static void read_regular(FILE *file, long long size)
{
    if (size <= 0 || (unsigned long long)size >= source.text.max_size())
        return;
    source.text.resize((size_t)size);
    source.text.resize(fread(&source.text[0], 1, (size_t)size, file));
}

// Reads the rest of the file into memory, from where it stands. A read error ends the file
// there, as surely as its end does. A UTF-8 byte order mark at its start is skipped: it belongs
// to no line. A pipe, FIFO or device is read once, up to MAX_INCLUDED_BYTES, and its text kept
// for the next pass.
static void load_source(FILE *file)
{
    source = file_source{};
    source.loaded = 1;
    if (!file)
        return;
    long long size = regular_size(file);
    source.kept = size < 0;
    read_regular(file, size);
    char block[1 << 16];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0) {
        if (source.kept && got > (size_t)MAX_INCLUDED_BYTES - source.text.size()) {
            source.text.append(block, (size_t)MAX_INCLUDED_BYTES - source.text.size());
            post_console_error("Input file %s exceeds %ld bytes.", current_file_name.c_str(),
                               MAX_INCLUDED_BYTES);
            return;
        }
        source.text.append(block, got);
    }
    source.failed = ferror(file) != 0;
    if (source.text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        source.pos = 3;
}

// Takes count bytes of the file from source.pos on as read; a read at the end marks the end.
static void consume_file(size_t count, int met_end)
{
    if (cchar == 0 && count > 0)
        source.line_start = source.pos;
    source.pos += count;
    cchar += count;
    if (met_end)
        source.at_end = 1;
}

// Bytes come back as 0 to 255, so only the end of the file reads as -1.
int file_ingetc(FILE *file)
{
    if (!source.loaded)
        load_source(file);
    if (source.pos >= source.text.size()) {
        source.at_end = 1;
        return -1;
    }
    int c = (unsigned char)source.text[source.pos];
    consume_file(1, 0);
    return c;
}

int string_ingetc(FILE *)
{
    expansion_node *top = expansion_buf;
    if (!top || top->read_pos >= (int32_t)top->chars.size())
        return -1;
    return (unsigned char)top->chars[top->read_pos++];
}

int infeof(FILE *file)
{
    if (reading_file()) {
        if (!file)
            return 1;
        if (!source.loaded)
            load_source(file);
        return source.at_end;
    }
    expansion_node *top = expansion_buf;
    return !top || top->read_pos >= (int32_t)top->chars.size();
}

// The unread part of the current source: text[from, size).
struct source_span {
    const char *text;
    size_t from;
    size_t size;
};

static source_span current_span(FILE *file)
{
    if (reading_file()) {
        if (!source.loaded)
            load_source(file);
        return source_span{source.text.data(), source.pos, source.text.size()};
    }
    expansion_node *top = expansion_buf;
    if (!top)
        return source_span{"", 0, 0};
    return source_span{top->chars.data(), (size_t)top->read_pos, top->chars.size()};
}

// Moves the current source on by count bytes; met_end when the read ran into its end.
static void consume(size_t count, int met_end)
{
    if (reading_file())
        consume_file(count, met_end);
    else if (expansion_buf)
        expansion_buf->read_pos += (int32_t)count;
}

static void finish_physical_line()
{
    if (!reading_file())
        return;
    line_number++;
    if (cchar == 0)
        source.line_start = source.pos;
    source.line_end = source.line_start + cchar;
    cchar = 0;
}

// Follows "DEF" after a '#' of a file; returns the letters matched so far, or -1 when not
// looking. Three matched letters switch the unbreak state on.
static int follow_def(int matched, int c, int *unbreak, int from_file)
{
    if (matched >= 0) {
        char upper = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : (char)c;
        if (upper == "DEF"[matched]) {
            if (++matched < 3)
                return matched;
            *unbreak = 1;
        }
    }
    return c == '#' && from_file ? 0 : -1;
}

// The characters at which scan_statement has to look; every other one only joins the line.
// The NUL that ends every text's string stops the quick scan too.
static constexpr character_set special = make_character_set("\r\n\\;\"#'");
static constexpr character_set special_or_nul = [] {
    character_set set = special;
    set.marked[0] = true;
    return set;
}();

// What ends a line that take_plain_line takes: a line end or a comment.
static constexpr character_set plain_line_end = make_character_set("\r\n;");

static bool is_special(unsigned char c)
{
    return special.marked[c];
}

// The length of the complete character constant at position i of text, 'c' or '\c' with a
// character that is no line end, or 0 when none begins there. char_constant_unit is its twin
// for statements, which hold no line ends and end at their NUL; a text may hold both.
static size_t char_constant_at(const char *text, size_t i, size_t size)
{
    size_t close = i + (i + 1 < size && text[i + 1] == '\\' ? 3 : 2);
    if (close >= size || text[close] != '\'')
        return 0;
    for (size_t k = i + 1; k < close; k++) {
        if (text[k] == '\r' || text[k] == '\n')
            return 0;
    }
    return close + 1 - i;
}

// Whether text[from, size) begins with a ".DEFINE" or ".DEFCONT" word, after blanks: the
// command written with a '.', which keeps its '\' like "#DEFINE" does.
static bool dot_define(const char *text, size_t from, size_t size)
{
    size_t i = from;
    while (i < size && (text[i] == ' ' || text[i] == '\t'))
        i++;
    if (i + 4 >= size || text[i] != '.')
        return false;
    for (int k = 0; k < 4; k++) {
        char c = text[i + 1 + k];
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        if (c != "DEFI"[k] && c != "DEFC"[k])
            return false;
    }
    return true;
}

// Inside a character constant ';', '\' and '"' are characters like any other.
statement_end scan_statement(const char *text, size_t from, size_t size, int from_file)
{
    int in_double = 0, def_matched = -1;
    int unbreak = -1;   // -1 until a '\\' asks whether the line is a ".DEFINE"
    size_t i = from;
    for (; i < size; i++) {
        if (def_matched < 0) {
            // the text ends in a NUL, so the scan needs no bound of its own
            while (!special_or_nul.marked[(unsigned char)text[i]])
                i++;
            if (i >= size)
                break;
        }
        unsigned char c = (unsigned char)text[i];
        if (def_matched < 0 && !is_special(c))
            continue;
        if (c == '\r' || c == '\n')
            break;
        if (c == '\'' && !in_double) {
            size_t constant = char_constant_at(text, i, size);
            if (constant > 0) {
                i += constant - 1;
                def_matched = -1;
                continue;
            }
        }
        // a comment ends a define as it ends any line; the define keeps its '\'
        if (c == '\\' && unbreak < 0 && !in_double)
            unbreak = from_file && dot_define(text, from, size);
        if ((c == ';' || (c == '\\' && !unbreak)) && !in_double)
            break;
        if (c == '"' && (i == from || text[i - 1] != '\\'))
            in_double = !in_double;
        def_matched = follow_def(def_matched, c, &unbreak, from_file);
    }
    return statement_end{i, i < size ? (unsigned char)text[i] : -1};
}

// Appends the current source's text up to the character that ends the statement, consumes
// that character too, and returns it: a line end, '\', ';', or -1 at the end of the source.
static int read_statement(FILE *file, std::string &line)
{
    source_span span = current_span(file);
    statement_end end = scan_statement(span.text, span.from, span.size, reading_file());
    line.append(span.text + span.from, end.at - span.from);
    if (end.ended < 0) {
        consume(end.at - span.from, 1);
        return -1;
    }
    consume(end.at + 1 - span.from, 0);
    return end.ended;
}

// The end of the line end at i of the file's text, a CR, LF or CRLF. A CR that ends a file that
// failed to read ends it, as a look-ahead for its LF would.
static size_t past_line_end(const char *text, size_t i, size_t size)
{
    if (text[i] == '\r' && i + 1 == size && source.failed)
        source.at_end = 1;
    return text[i] == '\r' && i + 1 < size && text[i + 1] == '\n' ? i + 2 : i + 1;
}

// Most lines, read from the file: a physical line whose statement holds none of the characters
// read_statement looks at, ended by its line end or by a comment. Such a line is taken in one
// step and its statement is text[start, start + length) of the file; any other returns 0 with
// nothing read.
static int take_plain_line(size_t &start, size_t &length)
{
    const char *text = source.text.data();
    size_t size = source.text.size();
    start = source.pos;
    const unsigned char *scan = (const unsigned char *)text + start;
    while (!special_or_nul.marked[*scan])
        scan++;
    size_t i = (size_t)((const char *)scan - text);
    if (i >= size || !plain_line_end.marked[*scan])
        return 0;
    length = i - start;
    size_t end = size;
    if (text[i] == ';') {
        while (++i < size && text[i] != '\n' && text[i] != '\r')
            ;
    }
    if (i < size)
        end = past_line_end(text, i, size);
    else
        source.at_end = 1;   // a comment up to the file's end, which has no line end
    // the line is finished as finish_physical_line would finish it
    if (cchar == 0)
        source.line_start = start;
    source.line_end = source.line_start + cchar + (end - start);
    source.pos = end;
    cchar = 0;
    line_number++;
    return 1;
}

size_t line_rest_end(const char *text, size_t after, size_t size, int ended, int &met_end)
{
    met_end = 0;
    if (ended == ';') {
        const char *rest = text + after;
        const char *end = (const char *)memchr(rest, '\n', size - after);
        size_t length = end ? (size_t)(end - rest) : size - after;
        const char *cr = (const char *)memchr(rest, '\r', length);
        if (cr)
            end = cr;
        if (!end) {
            met_end = 1;
            return size;
        }
        after = (size_t)(end - text) + 1;
        ended = *end;
    }
    if (ended == '\r' && after < size && text[after] == '\n')
        after++;
    return after;
}

// Consumes the rest of the physical line after a statement ended with ended, a ';' or a CR.
static void pass_line_rest(FILE *file, int ended)
{
    source_span span = current_span(file);
    int met_end;
    size_t next = line_rest_end(span.text, span.from, span.size, ended, met_end);
    consume(next - span.from, met_end);
    // a CR that ends a file that failed to read ends it, as a look-ahead for its LF would
    if (reading_file() && source.failed && next == span.size && next > 0 &&
        span.text[next - 1] == '\r')
        source.at_end = 1;
}

// Reads a logical line that take_plain_line did not take.
static void read_other_line(FILE *file, std::string &line)
{
    line.clear();
    int c = read_statement(file, line);
    if (c == '\\')
        return;
    if (c == ';' || c == '\r')
        pass_line_rest(file, c);
    finish_physical_line();
}

// Reads one logical line into line. It ends at a line end, or outside double quotes and character
// constants at a ';' (the comment is skipped) or, outside the unbreak state, at a '\' (the
// physical line goes on).
int get_line(FILE *file, std::string &line)
{
    if (infeof(file))
        return 0;
    size_t start, length;
    if (reading_file() && take_plain_line(start, length))
        line.assign(source.text.data() + start, length);
    else
        read_other_line(file, line);
    return 1;
}

char *read_line(FILE *file, line_buffer &buffer)
{
    // infeof, for a file loaded already: most lines come this way
    int in_file = reading_file() && file && source.loaded && !source.at_end;
    if (!in_file && infeof(file))
        return nullptr;
    size_t start, length;
    if (!reading_file() || !take_plain_line(start, length)) {
        read_other_line(file, buffer.other);
        return &buffer.other[0];
    }
    if (length >= buffer.text.size())
        buffer.text.resize(std::max<size_t>(length + 1, 2 * buffer.text.size()));
    char *text = buffer.text.data();
    memcpy(text, source.text.data() + start, length);
    text[length] = '\0';
    return text;
}

// The first push refused in a runaway reports it, in the words of the kind of expansion.
static void report_runaway(int kind, const char *name)
{
    switch (kind) {
    case EXPAND_MACRO:
        post_error("Macro %s nested too deeply.", name);
        break;
    case EXPAND_MACRO_VALUE:   // an expression error, which its caller queues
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

void start_pass_work()
{
    pass_work = 0;
}

// 1 when the line's or the pass's budget is spent.
static int work_spent()
{
    return line_work > (size_t)MAX_LINE_EXPANSION || pass_work > (size_t)MAX_PASS_EXPANSION;
}

// Pays for characters out of the current line's budget and the pass's. The first charge either
// cannot pay is reported; from then on every charge of the line, or of the pass, is refused
// quietly.
int charge_line_work(size_t characters)
{
    if (work_spent())
        return 1;
    if (characters > (size_t)MAX_PASS_EXPANSION - pass_work) {
        pass_work = (size_t)MAX_PASS_EXPANSION + 1;
        post_error("Expansion in this pass exceeds %d characters.", MAX_PASS_EXPANSION);
        return 1;
    }
    if (characters <= (size_t)MAX_LINE_EXPANSION - line_work) {
        line_work += characters;
        pass_work += characters;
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
    if (work_spent())
        return 1;
    if (expansion_runaway || expansion_depth >= MAX_EXPANSION_DEPTH) {
        int first = !expansion_runaway;
        if (first)
            report_runaway(kind, name);
        expansion_runaway = 1;
        return first && kind == EXPAND_MACRO_VALUE ? REFUSED_TO_REPORT : 1;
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

void stand_at_line(int32_t number)
{
    line_number = number;
    cchar = 0;
}
