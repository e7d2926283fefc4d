#include "assembler.h"

#include <cstdlib>

// Same order as directive_number: a name's position is its number.
static constexpr const char *directives[] = {
    "DB", "DW", "EQU", "LIST", "NOLIST", "END", "ORG", "BYTE", "WORD", "FILL", "BLOCK",
    "ADDINSTR", "ECHO", "ERROR", "SHOW", "TEXT", "DS", "INCBIN", "ALIGN",
};
static_assert(sizeof directives / sizeof directives[0] == TOTAL_DIRECTIVES, "one name per number");

static int directive_level;   // directives in progress; above 1 only inside define items
static int quote_warned;      // the statement's directive has said "Missing closing quote."

// The characters the item scan stops at; the others only belong to the item.
static constexpr character_set item_marks = make_character_set(",\"'\\()");

// The length of the next item of a comma list at text: up to a comma outside quotes and
// parentheses, or the NUL. A ')' closing nothing stays in the item, so the evaluator reports it,
// instead of swallowing the rest of the list. paren becomes 1 when a parenthesis stands outside
// quotes, which makes the item an expression rather than a name.
static size_t item_length(const char *text, int &paren)
{
    int depth = 0, in_double = 0, in_single = 0;
    const char *p = text;
    for (; *p; p++) {
        char c = *p;
        if (!item_marks.marked[(unsigned char)c])
            continue;
        int quoted = in_double || in_single;
        if (c == ',') {
            if (depth == 0 && !quoted)
                break;
            continue;
        }
        size_t unit = quoted ? 0 : char_constant_unit(p);
        if (unit > 0) {
            p += unit - 1;
            continue;
        }
        if (quoted && c == '\\') {
            if (p[1])
                p++;   // the escaped character is not examined
            continue;
        }
        if (c == '"') {
            in_double = !in_double;
        } else if (c == '\'' && !in_double) {
            in_single = !in_single;
        } else if (!quoted && c == '(') {
            depth++;
            paren = 1;
        } else if (!quoted && c == ')') {
            paren = 1;
            if (depth > 0)
                depth--;
        }
    }
    return (size_t)(p - text);
}

// Copies the next item of a comma list into item and returns the text after its comma, or the
// NUL.
char *get_item(char *text, std::string &item)
{
    int paren = 0;
    size_t length = item_length(text, paren);
    item.assign(text, length);
    return text[length] ? text + length + 1 : text + length;
}

// A string item without its closing quote has taken the rest of the line, a comment included;
// in pass 2 that is said once for the statement.
void check_string_closed(const std::string &item)
{
    if (pass_one || quote_warned)
        return;
    for (size_t i = 1; i < item.size(); i++) {
        if (item[i] == '\\' && i + 1 < item.size())
            i++;   // an escaped quote stays in the string
        else if (item[i] == '"')
            return;
    }
    quote_warned = 1;
    post_warning("Missing closing quote.");
}

// The position in define_array of the define that the item names on its own, or -1: a name
// followed by '(' or by anything else is an expression.
int item_define(const std::string &item)
{
    std::string text = item;
    std::string name;
    get_level_word(&text[0], name, '(');
    if (name.empty() || name.size() != item.size())
        return -1;
    return search_defines(&name[0]);
}

// item_define for the length characters at item, which hold no parenthesis outside quotes:
// such an item is its own name, so it is looked up as it stands, unless no define's name
// begins as its packed form would.
static int item_named_define(const char *item, size_t length)
{
    if (length == 0)
        return -1;
    size_t start = 0;
    while (start < length && (item[start] == ' ' || item[start] == '\t'))
        start++;
    char first = start < length ? item[start] : '\0';
    if (!names_keep_case() && first >= 'a' && first <= 'z')
        first = (char)(first - 'a' + 'A');
    if (!define_may_begin(first))
        return -1;
    static std::string name;   // reused: search_defines packs the name in place
    name.assign(item, length);
    return search_defines(&name[0]);
}

// Runs the directive again, one level deeper, with the define's contents as its argument text;
// the contents are paid for out of the line's budget. Returns 1 when the statement must stop.
static int do_define_item(int directive, int define)
{
    if (charge_line_work(define_array[define].contents.size()))
        return 1;
    std::string contents = define_array[define].contents;
    return do_directive(directive, next_char(&contents[0]));
}

static void emit_byte(int32_t value)
{
    if (!pass_one)
        tfputc(value & 0xFF);
    advance_counter(1);
}

// A string item's characters, its escapes evaluated, up to a zero byte.
static void emit_string(const char *item, size_t length, std::string &buffer)
{
    buffer.assign(item, length);
    check_string_closed(buffer);
    reduce_string(&buffer[0]);
    for (const char *c = buffer.c_str(); *c; c++)
        emit_byte((unsigned char)*c);
}

// The value of the length characters at item, evaluated where they stand: the character after
// them is made the end of the text for the evaluator and put back.
static int32_t item_value(char *item, size_t length)
{
    char after = item[length];
    item[length] = '\0';
    int32_t value = parse_string(item);
    item[length] = after;
    return value;
}

// .DB/.BYTE/.TEXT (size 1) and .DW/.WORD (size 2): a string gives one byte per character up to
// a zero byte, an expression its low byte or low word, a define named alone its contents' items.
// Returns 1 when the nesting of define items was stopped.
static int do_data(int directive, int size, char *text)
{
    std::string string_item;   // reused for each string item
    char *rest = text;
    while ((rest = next_char(rest)) != nullptr) {
        char *item = rest;
        int paren = 0;
        size_t length = item_length(item, paren);
        rest = item[length] ? item + length + 1 : item + length;
        if (item[0] == '"') {
            emit_string(item, length, string_item);
            continue;
        }
        int define = paren ? -1 : item_named_define(item, length);
        if (define >= 0) {
            if (do_define_item(directive, define))
                return 1;
            continue;
        }
        int32_t value = item_value(item, length);
        check_field(value, size);
        emit_byte(value);
        if (size == 2)
            emit_byte(value >> 8);
    }
    return 0;
}

// A label in front of .EQU becomes the equate "LABEL =expression"; a colon after the label
// does not belong to its name.
static void assemble_equate(const char *label, const char *args)
{
    std::string equate = label;
    if (!equate.empty() && equate.back() == ':')
        equate.pop_back();
    equate += " =";
    if (args)
        equate += args;
    assemble_line(equate.c_str());
}

// Writes count copies of value straight to the image, so that the listing shows a note instead
// of the bytes.
static void fill_bytes(int32_t count, int value)
{
    if (count > MAX_FILL_COUNT) {
        post_error("Fill count %d is larger than %d.", count, MAX_FILL_COUNT);
        return;
    }
    if (!pass_one)
        tabinsert("Writing %d bytes of %x", count, value);
    if (pass_one || expression_mode()) {
        advance_counter(count);
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        if (image_full()) {
            image_fputc(value);   // says so, once
            advance_counter(count - i);
            return;
        }
        image_fputc(value);
        advance_counter(1);
    }
}

// .FILL (with_value 1) and .BLOCK: count copies of a byte. The count is cut like a list item, so
// a stray ')' in it is an error rather than a silently shortened count.
static void do_fill(char *text, int with_value)
{
    std::string count_text;
    char *rest = get_item(text, count_text);
    int32_t count = parse_string(count_text.c_str());
    int value = 0;
    if (with_value && next_char(rest))
        value = parse_string(next_char(rest)) & 0xFF;
    if (current_parse_error != 0 || count <= 0)
        return;
    fill_bytes(count, value);
}

// .ALIGN n[,v]: the fill byte v (0 when left out) up to the next multiple of n, as .FILL writes
// it; an address already on one stays.
static void do_align(char *text)
{
    std::string size_text;
    char *rest = get_item(text, size_text);
    int32_t size = parse_string(size_text.c_str());
    int value = 0;
    if (next_char(rest))
        value = parse_string(next_char(rest)) & 0xFF;
    if (current_parse_error != 0)
        return;
    if (size <= 0 || (size & (size - 1)) != 0) {
        post_error("Alignment %d is not a positive power of two.", size);
        return;
    }
    int32_t gap = (int32_t)((0u - (uint32_t)program_counter) & (uint32_t)(size - 1));
    if (gap > 0)
        fill_bytes(gap, value);
}

// .DS: the address moves on by the count and the bytes are reserved, not written (the flat
// binary has zeros for those that more bytes follow); a count with an expression error leaves
// it alone. With a fill value it is .FILL.
static void do_reserve(char *text)
{
    std::string count_text;
    char *rest = get_item(text, count_text);
    if (next_char(rest)) {
        do_fill(text, 1);
        return;
    }
    int errors = current_parse_error;
    int32_t count = parse_string(count_text.c_str());
    if (current_parse_error == errors)
        reserve_counter(count);
}

// .ERROR in pass 2: the bytes and listing made so far stay, nothing after them is kept, and
// the run ends with the value as its status once the statements have returned. A status the
// process cannot return would be taken modulo 256 and could read as success, so it is 255.
static void do_error(char *text)
{
    int errors = current_parse_error;
    int32_t status = parse_string(text);
    int valid = current_parse_error == errors;
    show_parse_errors();   // the run will not reach the end of the line, where they would show
    if (status < 0 || status > 255) {
        if (valid)
            post_warning("Exit status %d is outside 0-255; 255 used.", status);
        status = 255;
    }
    close_listing();
    close_image();
    stop_run(status);
}

// The line goes to the instruction table as if the table file held it; add_instruction
// upper-cases what it reads, so it gets a copy.
static void do_addinstr(const char *text)
{
    std::string line = text;
    add_instruction(&line[0]);
}

// The contents shown are paid for out of the line's budget, as an expansion would be.
static void do_show(const char *text)
{
    std::string name = text;
    pack_name(&name[0]);
    fit_string(name);
    int define = search_defines(&name[0]);
    if (define < 0) {
        post_error("Define %s not found for show.", name.c_str());
        return;
    }
    if (charge_line_work(define_array[define].contents.size()))
        return;
    printf("%s = %s\n", name.c_str(), define_array[define].contents.c_str());
}

static int needs_argument(int directive)
{
    switch (directive) {
    case DIR_ORG:
    case DIR_FILL:
    case DIR_BLOCK:
    case DIR_ADDINSTR:
    case DIR_ERROR:
    case DIR_SHOW:
    case DIR_DS:
    case DIR_ALIGN:
        return 1;
    default:
        return 0;
    }
}

static void report_missing_argument(int directive)
{
    std::string name = directives[directive];
    for (char &c : name)
        c = (char)(c - 'A' + 'a');
    post_error("No argument for directive %s.", name.c_str());
}

// The directives that count as a level; returns 1 when define items were nested too deeply.
static int run_directive(int directive, char *text)
{
    if (!text && needs_argument(directive)) {
        report_missing_argument(directive);
        return 0;
    }
    switch (directive) {
    case DIR_DB:
    case DIR_BYTE:
    case DIR_TEXT:
        return do_data(directive, 1, text);
    case DIR_DW:
    case DIR_WORD:
        return do_data(directive, 2, text);
    case DIR_ORG:
        set_counter(parse_string(text));
        return 0;
    case DIR_FILL:
        do_fill(text, 1);
        return 0;
    case DIR_BLOCK:
        do_fill(text, 0);
        return 0;
    case DIR_DS:
        do_reserve(text);
        return 0;
    case DIR_ALIGN:
        do_align(text);
        return 0;
    case DIR_ADDINSTR:
        do_addinstr(text);
        return 0;
    case DIR_ECHO:
        return do_echo(text, directive_level);
    case DIR_ERROR:
        do_error(text);
        return 0;
    case DIR_SHOW:
        do_show(text);
        return 0;
    case DIR_INCBIN:   // without a name it says so as #INCBIN does
        do_incbin(text);
        return 0;
    default:
        return 0;
    }
}

// Performs one directive with its argument text (null when none). Returns 1 when the statement
// must stop: define items nested too deeply, or an echo file that could not be reopened.
int do_directive(int directive, char *text)
{
    if (run_stopped())
        return 1;   // what is left of a statement after .ERROR
    switch (directive) {
    case DIR_EQU:   // with a label handle_directive has made the equate
    case DIR_END:
        return 0;
    case DIR_LIST:
        list_switch(1);
        return 0;
    case DIR_NOLIST:
        list_switch(0);
        return 0;
    case DIR_ADDINSTR:   // the instruction table lives through both passes
        if (!pass_one)
            return 0;
        break;
    case DIR_ERROR:
        if (pass_one)
            return 0;
        break;
    default:
        break;
    }
    if (directive_level >= MAX_DIRECTIVE_LEVEL) {
        post_error("Define items nested more than %d levels deep.", MAX_DIRECTIVE_LEVEL);
        return 1;
    }
    if (directive_level == 0)
        quote_warned = 0;   // a new statement
    directive_level++;
    int stop = run_directive(directive, text);
    directive_level--;
    return stop;
}

// A directive name of up to eight characters, upper-cased, as one number: its first character
// lowest. Names are compared and hashed in this form.
static constexpr uint64_t name_key(const char *name, size_t length)
{
    uint64_t key = 0;
    for (size_t i = 0; i < length; i++) {
        char c = name[i] >= 'a' && name[i] <= 'z' ? (char)(name[i] - 'a' + 'A') : name[i];
        key |= (uint64_t)(unsigned char)c << (8 * i);
    }
    return key;
}

static constexpr size_t c_length(const char *name)
{
    size_t length = 0;
    while (name[length])
        length++;
    return length;
}

constexpr size_t MAX_DIRECTIVE_NAME = 8;   // "ADDINSTR"; a longer word names no directive
constexpr size_t DIRECTIVE_SLOTS = 64;     // a power of two, well above TOTAL_DIRECTIVES

static constexpr size_t key_slot(uint64_t key)
{
    return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 58) & (DIRECTIVE_SLOTS - 1);
}

// The names by key, open addressing: each slot holds a directive_number or -1.
struct directive_slots {
    uint64_t keys[DIRECTIVE_SLOTS];        // the name's key, 0 for an empty slot
    int8_t numbers[DIRECTIVE_SLOTS];       // its directive_number, -1 for an empty slot
};

static constexpr directive_slots make_directive_slots()
{
    directive_slots slots{};
    for (size_t i = 0; i < DIRECTIVE_SLOTS; i++)
        slots.numbers[i] = -1;
    for (int directive = 0; directive < TOTAL_DIRECTIVES; directive++) {
        uint64_t key = name_key(directives[directive], c_length(directives[directive]));
        size_t slot = key_slot(key);
        while (slots.numbers[slot] >= 0)
            slot = (slot + 1) & (DIRECTIVE_SLOTS - 1);
        slots.keys[slot] = key;
        slots.numbers[slot] = (int8_t)directive;
    }
    return slots;
}

static constexpr directive_slots directive_index = make_directive_slots();

// The directive_number of the length characters at name, any case; or -1. A word holding a
// quote names no directive, so upper-casing its quoted letters too decides the same.
static int directive_of(const char *name, size_t length)
{
    if (length == 0 || length > MAX_DIRECTIVE_NAME)
        return -1;
    uint64_t key = name_key(name, length);
    for (size_t slot = key_slot(key); directive_index.numbers[slot] >= 0;
         slot = (slot + 1) & (DIRECTIVE_SLOTS - 1)) {
        if (directive_index.keys[slot] == key)
            return directive_index.numbers[slot];
    }
    return -1;
}

int find_directive(const char *name)
{
    return directive_of(name, strlen(name));
}

// Recognises the directive whose full stop text points at; word is the statement's first word,
// a label when it does not begin with '.'. Returns 1 when the name is no directive.
int handle_directive(char *word, char *text)
{
    char *name = next_char(text + 1);
    if (!name)
        return 1;
    char *after = word_end(name, text + 1);
    int directive = directive_of(name, (size_t)(after - name));
    if (directive < 0)
        return 1;
    char *args = next_char(after);
    if (word[0] == '.') {
        do_directive(directive, args);
        return 0;
    }
    if (directive == DIR_EQU) {
        if (pass_one)
            assemble_equate(word, args);
        return 0;
    }
    std::string label = word;
    do_assemble_line(&label[0]);
    do_directive(directive, args);
    return 0;
}
