#include "assembler.h"

#include <algorithm>

std::vector<std::vector<statement_record>> statement_records;
int record_index;
static int recorded_commands;   // the table's size when pass 1 began
static int replaying;           // pass 2 may take plain statements from their records
static int kept_records;        // records in statement_records
std::vector<int32_t> reusables;
int total_reusables;

void assemble_line(const char *text)
{
    if (line_expansion(text, 1) != 0)
        return;
    std::string line;
    while (get_line(current_file, line)) {
        do_assemble_line(line.data());
        if (run_stopped())
            break;
    }
    line_expansion(nullptr, 0);
}

void reset_statements()
{
    statement_records.clear();
    kept_records = 0;
    reusables.clear();
    reset_statement_pass();
}

void reset_statement_pass()
{
    total_reusables = 0;
    record_index = 0;
    // .ADDINSTR in pass 1 moves entries, and names that keep their case are captured unpacked
    if (pass_one)
        recorded_commands = total_commands;
    replaying = !pass_one && total_commands == recorded_commands && !names_keep_case();
}

// A captured operand: length characters of the arguments from start on; a length of -1 stands
// for "0", the offset of an index written without one.
struct capture_span {
    size_t start;
    long length;
};

// The captures of one match: the first KEPT_CAPTURES spans, and how many the pattern made.
struct capture_spans {
    capture_span span[KEPT_CAPTURES];
    size_t count;
    void add(const capture_span &next)
    {
        if (count < KEPT_CAPTURES)
            span[count] = next;
        count++;
    }
};

// Matches packed argument text against a pattern in which each '*' takes the text up to the
// pattern character after it, at parenthesis depth 0, or up to the end. Fills spans with where
// each capture stands in args; stop is the position in args where the match ended.
static bool match_pattern(const char *pattern, const char *args, capture_spans &spans,
                          size_t &stop)
{
    spans.count = 0;
    stop = 0;
    if (pattern[0] == '\0')
        return false;
    size_t p = 0, a = 0;
    int depth = 0;
    capture_span open{0, 0};
    while (args[a] != '\0') {
        if (pattern[p] == args[a] && args[a] != '*') {
            p++;
            a++;
        } else if (pattern[p] != '*') {
            stop = a;
            return false;
        } else if (pattern[p + 1] == args[a] && depth == 0) {
            a++;
            p += 2;
            // an index written without an offset, "(IX)", stands for offset 0
            if (open.length == 0 && args[a] != ')')
                open.length = -1;
            spans.add(open);
            open = capture_span{0, 0};
        } else {
            if (args[a] == '(')
                depth++;
            else if (args[a] == ')')
                depth--;
            if (open.length == 0)
                open.start = a;
            open.length++;
            a++;
        }
        if (pattern[p] == '\0') {
            stop = a;
            return args[a] == '\0';
        }
    }
    stop = a;
    if (pattern[p] == '\0')
        return true;
    if (pattern[p] != '*' || pattern[p + 1] != '\0')
        return false;
    if (open.length != 0)
        spans.add(open);
    return true;
}

// The captures' text, taken from kept: the packed arguments, with the case of GETC file names.
// Each is copied NUL-terminated into room (size bytes), or into spill when it does not fit.
static void fill_captures(const capture_spans &spans, const char *kept, char *room, size_t size,
                          std::string &spill, operand_captures &captures)
{
    captures.count = spans.count;
    size_t kept_spans = std::min(spans.count, KEPT_CAPTURES);
    size_t needed = 0;
    for (size_t i = 0; i < kept_spans; i++)
        needed += (spans.span[i].length < 0 ? 1 : (size_t)spans.span[i].length) + 1;
    char *write = room;
    if (needed > size) {
        spill.resize(needed);
        write = &spill[0];
    }
    for (size_t i = 0; i < kept_spans; i++) {
        const capture_span &span = spans.span[i];
        const char *from = span.length < 0 ? "0" : kept + span.start;
        size_t length = span.length < 0 ? 1 : (size_t)span.length;
        memcpy(write, from, length);
        write[length] = '\0';
        captures.kept[i] = capture_text{write, length};
        write += length + 1;
    }
}

// The first entry of the mnemonic's group whose pattern matches args (null: no arguments, which
// only a "" pattern of the group's first entry accepts), or -1; length is args' length. stop is
// where the group's last entry stopped matching (0 when it could not start).
static int try_entries(int mnemonic, const char *args, size_t length, capture_spans &spans,
                       size_t &stop)
{
    spans.count = 0;
    const mnemonic_entry &record = cmd_inf[mnemonic];
    int first = record.first;
    int end = first + record.count;
    if (!args) {
        if (first < end && strncmp(command_set[first].args.c_str(), "\"\"", 2) == 0)
            return first;
        return -1;
    }
    const std::vector<int32_t> &candidates = group_candidates(mnemonic, (unsigned char)args[0]);
    uint32_t head = text_head(args);
    uint32_t tail = text_tail(args, length);
    const instruction_entry *group = command_set.data() + first;
    for (int32_t offset : candidates) {
        if (head_fits(record, offset, head, tail) &&
            match_pattern(group[offset].args.c_str(), args, spans, stop))
            return first + offset;
    }
    const std::string &last = command_set[end - 1].args;
    if (end - 1 >= first && may_start(last, (unsigned char)args[0]))
        match_pattern(last.c_str(), args, spans, stop);
    else
        stop = 0;
    return -1;
}

// For pack_arguments, by byte: what a byte becomes, and whether it is kept (1), a blank that is
// dropped (0), or the NUL or a quote that ends the quick loop (2).
struct packing_table {
    char becomes[256];
    uint8_t kind[256];
};
static constexpr packing_table packing = [] {
    packing_table table{};
    for (int c = 0; c < 256; c++) {
        table.becomes[c] = (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        table.kind[c] = 1;
    }
    table.kind[(unsigned char)' '] = table.kind[(unsigned char)'\t'] = 0;
    table.kind[0] = table.kind[(unsigned char)'"'] = table.kind[(unsigned char)'\''] = 2;
    return table;
}();

// Deletes every blank of args and upper-cases it as pack_string does, in one loop up to the
// first quote, which leaves the rest to upcase. Returns the packed length.
static size_t pack_arguments(char *args)
{
    char *write = args;
    const char *read = args;
    for (;; read++) {
        unsigned char c = (unsigned char)*read;
        uint8_t kind = packing.kind[c];
        if (kind > 1)
            break;
        *write = packing.becomes[c];
        write += kind;
    }
    if (*read == '\0') {
        *write = '\0';
        return (size_t)(write - args);
    }
    size_t quoted = (size_t)(write - args);
    // the quote has to stand where the packed text goes on, for squeeze_blanks to take it along
    memmove(write, read, strlen(read) + 1);
    squeeze_blanks(write);
    // from the character before the quote, which tells whether a backslash escapes it
    upcase(quoted > 0 ? args + quoted - 1 : args);
    return quoted + strlen(args + quoted);
}

// A hash of a statement's whole text, eight bytes at a time: pass 2 takes a statement from its
// record only when this agrees, since a file may have changed between the passes, and a
// condition may have led pass 2 elsewhere.
static uint64_t statement_hash(const char *text)
{
    size_t length = strlen(text);
    uint64_t hash = 0x9E3779B97F4A7C15u ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, text + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
        hash ^= hash >> 32;
    }
    uint64_t word = 0;
    memcpy(&word, text + i, length - i);
    hash = (hash ^ word) * 0xC4CEB9FE1A85EC53u;
    return hash ^ (hash >> 29);
}

// Whether packed arguments call GETC, whose file name keeps the case it was written in.
static bool calls_getc(const char *packed)
{
    for (const char *g = strchr(packed, 'G'); g; g = strchr(g + 1, 'G')) {
        if (strncmp(g, "GETC(", 5) == 0)
            return true;
    }
    return false;
}

// Pass 1's record of a statement; a plain one (hash: of its text as written, args: packed) also
// keeps its captures, unless they do not fit the record or a GETC name needs its case restored.
static statement_record make_record(int matched, bool plain, uint64_t hash, const char *args,
                                    const capture_spans &spans)
{
    statement_record record{};
    record.entry = matched >= 0 && matched < NO_ENTRY ? (uint16_t)matched : NO_ENTRY;
    record.captures = NOT_REPLAYED;
    if (!plain || record.entry == NO_ENTRY || spans.count > KEPT_CAPTURES ||
        (args && calls_getc(args)))
        return record;
    for (size_t i = 0; i < spans.count; i++) {
        const capture_span &span = spans.span[i];
        if (span.start > 0xFF || span.length >= SPAN_ZERO)
            return record;
        record.start[i] = (uint8_t)span.start;
        record.length[i] = span.length < 0 ? SPAN_ZERO : (uint8_t)span.length;
    }
    record.key = (uint32_t)hash;
    record.check = (uint8_t)(hash >> 32);
    record.captures = (uint8_t)spans.count;
    return record;
}

static statement_record &record_at(int index)
{
    return statement_records[(size_t)index / RECORD_BLOCK][(size_t)index % RECORD_BLOCK];
}

const statement_record &recorded_statement(int index)
{
    return record_at(index);
}

static void append_record(const statement_record &record)
{
    if (statement_records.empty() || statement_records.back().size() == RECORD_BLOCK) {
        statement_records.emplace_back();
        statement_records.back().reserve(RECORD_BLOCK);
    }
    statement_records.back().push_back(record);
    kept_records++;
}

// Keeps pass 1's record of the statement at record_index; an include repeated by a nested pass
// may have kept records there already, which it overwrites.
static void keep_record(const statement_record &record)
{
    if (record_index >= MAX_RECORDED_STATEMENTS)
        return;
    statement_record none{};
    none.entry = NO_ENTRY;
    none.captures = NOT_REPLAYED;
    while (kept_records < record_index)
        append_record(none);
    if (record_index == kept_records)
        append_record(record);
    else
        record_at(record_index) = record;
}

// Whether text holds the letters of GETC, in any case.
static bool mentions_getc(const char *text)
{
    for (; *text; text++) {
        if ((text[0] | 0x20) == 'g' && (text[1] | 0x20) == 'e' && (text[2] | 0x20) == 't' &&
            (text[3] | 0x20) == 'c')
            return true;
    }
    return false;
}

// Puts the letter case of written (the arguments without blanks) back into each GETC file name of
// packed (the same text upper-cased): the file system needs the name as it was written.
static void keep_getc_names(std::string &packed, const std::string &written)
{
    for (size_t call = packed.find("GETC("); call != std::string::npos;
         call = packed.find("GETC(", call + 1)) {
        if (call > 0 && !strchr("+-*<>|&/%^()~,", packed[call - 1]))
            continue;   // the end of a longer name
        int depth = 0;
        for (size_t i = call + 5; i < packed.size(); i++) {
            char c = packed[i];
            if (depth == 0 && (c == ',' || c == ')'))
                break;
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            packed[i] = written[i];
        }
    }
}

// Finds the entry of the mnemonic's group that the arguments fit and hands it to the encoder.
// plain: the statement is text itself, an indented mnemonic and its arguments.
static void match_instruction(int mnemonic, char *text, char *args, bool plain)
{
    // captures are the packed text, except that a GETC file name keeps its case, and all of it
    // does when names keep theirs
    std::string written, restored;
    if (!pass_one && args && (names_keep_case() || mentions_getc(args))) {
        written = args;
        squeeze_blanks(&written[0]);
        fit_string(written);
    }
    // the record's hash is of the text as written, before the arguments are packed in place
    uint64_t hash = pass_one && plain ? statement_hash(text) : 0;
    size_t length = args ? pack_arguments(args) : 0;
    const char *kept = args;
    if (!written.empty() && names_keep_case()) {
        kept = written.c_str();
    } else if (!written.empty() && calls_getc(args)) {
        restored = args;
        keep_getc_names(restored, written);
        kept = restored.c_str();
    }
    capture_spans spans;
    size_t stop = 0;
    int matched = try_entries(mnemonic, args, length, spans, stop);
    if (pass_one)
        keep_record(make_record(matched, plain, hash, args, spans));
    record_index++;
    if (matched < 0) {
        if (args && args[stop] != '\0')
            post_error("Invalid argument structure %s.", args);
        else
            post_error("Missing required arguments.");
        return;
    }
    // pass 1 only counts the instruction's length
    operand_captures captures;
    captures.count = 0;
    char room[128];
    std::string spill;
    if (!pass_one)
        fill_captures(spans, kept, room, sizeof room, spill, captures);
    // pass 1's encoder only counts, and never names the statement
    encode_instruction(matched, mnemonic, captures, pass_one ? text : next_char(text));
}

// Pass 2's way through a plain statement that pass 1 recorded: the arguments are packed as pass 1
// packed them and the captures taken from where the record says. 0 when the record does not
// hold this statement, which is then matched anew. start is the mnemonic's first character.
static int replay_statement(char *text, char *start)
{
    if (!replaying || record_index >= kept_records)
        return 0;
    const statement_record &record = recorded_statement(record_index);
    if (record.captures == NOT_REPLAYED)
        return 0;
    uint64_t hash = statement_hash(text);
    if (record.key != (uint32_t)hash || record.check != (uint8_t)(hash >> 32))
        return 0;
    record_index++;
    char *end = start;
    while (*end && *end != ' ' && *end != '\t')
        end++;
    char *args = next_char(end);
    if (args)
        pack_arguments(args);
    capture_spans spans;
    spans.count = 0;
    for (size_t i = 0; i < record.captures; i++) {
        bool zero = record.length[i] == SPAN_ZERO;
        spans.add(capture_span{record.start[i], zero ? -1 : (long)record.length[i]});
    }
    operand_captures captures;
    captures.count = 0;
    char room[128];
    std::string spill;
    fill_captures(spans, args, room, sizeof room, spill, captures);
    encode_instruction(record.entry, entry_mnemonic(record.entry), captures, start);
    return 1;
}

// The word upper-cased, with DEFB, DEFW, DEFS, DEFM as the directives .DB, .DW, .DS, .TEXT.
static std::string directive_spelling(const std::string &word)
{
    static const struct { const char *spelling, *directive; } def_spellings[] = {
        {"DEFB", "DB"}, {"DEFW", "DW"}, {"DEFS", "DS"}, {"DEFM", "TEXT"},
    };
    std::string name = word;
    upcase(name.data());
    for (const auto &d : def_spellings) {
        if (name == d.spelling)
            return d.directive;
    }
    return name;
}

// A directive written without its dot, or in a DEF spelling: what a first word that is no
// mnemonic, define or macro names. Returns 1 when it names none.
static int bare_directive(const std::string &word, char *args)
{
    std::string statement = "." + directive_spelling(word);
    if (args) {
        statement += ' ';
        statement += args;
    }
    return handle_directive(statement.data(), statement.data());
}

static void command_not_found(const std::string &word, char *args)
{
    if (bare_directive(word, args) != 0)
        post_error("Assembly command %s not found.", word.c_str());
}

static void macro_statement(char *text, const std::string &word, char *args)
{
    std::string name;
    get_level_word(text, name, '(');
    pack_name(name.data());
    fit_string(name);
    if (resolve_macro(text, nullptr, 1) == 0)
        return;
    if (args)
        command_not_found(word, args);
    else
        post_error("Macro %s not found.", name.c_str());
}

// A statement that begins with a blank: an instruction, a macro call or a define.
static void instruction_statement(char *text, const std::string &word, char *args)
{
    std::string name = word;
    upcase(name.data());
    int mnemonic = find_mnemonic(name);
    if (mnemonic >= 0) {
        match_instruction(mnemonic, text, args, false);
        return;
    }
    if (has_level_separator(text, '(')) {
        macro_statement(text, word, args);
        return;
    }
    std::string lookup = word;
    int define = search_defines(lookup.data());
    if (define < 0) {
        command_not_found(word, args);
        return;
    }
    // a runaway or a spent line refuses the push: the contents need not be copied first
    if (expansion_refused(EXPAND_TEXT, nullptr))
        return;
    std::string rewritten(1, text[0]);
    rewritten += define_array[define].contents;
    if (args) {
        rewritten += args[-1];
        rewritten += args;
    }
    assemble_line(rewritten.c_str());
}

static void reusable_label()
{
    if (pass_one) {
        if ((int)reusables.size() <= total_reusables)
            reusables.resize(total_reusables + 1);
        reusables[total_reusables] = program_counter;
    }
    total_reusables++;
}

// A label standing alone: an address label, '_', or a macro invocation written in column 1.
static void label_alone(std::string_view label)
{
    if (label.back() == ')') {
        // resolve_macro works on a copy of its own, as it changes its text
        std::string written(label), call(label);
        handle_parse_ec(resolve_macro(call.data(), nullptr, 1), written.c_str());
        return;
    }
    if (label == "_") {
        reusable_label();
        return;
    }
    if (pass_one)
        insert_label(label, program_counter);
}

// NAME = expression, evaluated and entered in pass 1 only.
static void equate(std::string_view name, char *expression)
{
    if (!pass_one)
        return;
    expression = next_char(expression);
    if (!expression) {
        post_error("Equate lacks arguments");
        return;
    }
    int32_t value = parse_string(expression);
    if (show_parse_errors())
        return;
    insert_label(name, value);
}

// The text after the word EQU when text begins with it and no mnemonic or define of that name
// takes it, else null: "NAME EQU value" is the equate.
static char *bare_equ(char *text)
{
    char *first = next_char(text);
    if (!first || (first[0] | 0x20) != 'e')
        return nullptr;
    std::string second;
    char *rest = get_word(text, second);
    if (!rest)
        return nullptr;
    std::string upper = second;
    upcase(upper.data());
    if (upper != "EQU" || find_mnemonic(upper) >= 0 || search_defines(second.data()) >= 0)
        return nullptr;
    return rest;
}

// The first word of a define's contents, upper-cased (empty when there is none); alone tells
// whether nothing follows it.
static std::string contents_word(int define, bool *alone)
{
    std::string contents = define_array[define].contents;
    std::string word;
    char *after = get_word(&contents[0], word);
    *alone = !after || !next_char(after);
    upcase(&word[0]);
    return word;
}

// Whether the define's contents are nothing but .EQU, EQU or '=': a word after a label that
// makes the line an equate.
static bool equate_define(int define)
{
    bool alone;
    std::string word = contents_word(define, &alone);
    return alone && (word == ".EQU" || word == "EQU" || word == "=");
}

// The text after the first word of text when that word is a define of equate_define's kind,
// else null.
static char *define_equ(char *text)
{
    // most words are no define: the packed name's first byte tells without a copy
    char *first = next_char(text);
    if (!first)
        return nullptr;
    char start = *first;
    if (!names_keep_case() && start >= 'a' && start <= 'z')
        start = (char)(start - 'a' + 'A');
    if (!define_may_begin(start))
        return nullptr;
    std::string name;
    char *rest = get_word(text, name);
    if (!rest)
        return nullptr;
    int define = search_defines(&name[0]);
    return define >= 0 && equate_define(define) ? rest : nullptr;
}

// Whether the upper-case word names a directive, with or without its dot or in a DEF spelling.
static bool names_directive(const std::string &word)
{
    std::string name = word[0] == '.' ? word.substr(1) : word;
    return !name.empty() && find_directive(directive_spelling(name).c_str()) >= 0;
}

// Whether word names a define whose contents begin with a directive: written in column 1 with
// arguments, it is that statement, not a label, unless the arguments make a statement of
// their own.
static bool directive_define(const std::string &word, char *args)
{
    std::string name = word;
    int define = search_defines(&name[0]);
    if (define < 0)
        return false;
    bool alone;
    if (!names_directive(contents_word(define, &alone)))
        return false;
    std::string second;
    get_word(args, second);
    std::string upper = second;
    upcase(&upper[0]);
    return find_mnemonic(upper) < 0 && !names_directive(upper) && search_defines(&second[0]) < 0;
}

// Position of the first ':' of word outside quotes and parentheses, or npos.
static size_t label_colon(const std::string &word)
{
    int depth = 0;
    bool in_double = false, in_single = false;
    for (size_t i = 0; i < word.size(); i++) {
        char c = word[i];
        char before = i ? word[i - 1] : '\0';
        if (c == '"' && before != '\\')
            in_double = !in_double;
        else if (c == '\'' && before != '\\' && !in_double)
            in_single = !in_single;
        else if (in_double || in_single)
            continue;
        else if (c == '(')
            depth++;
        else if (c == ')')
            depth--;
        else if (c == ':' && depth == 0)
            return i;
    }
    return std::string::npos;
}

// A first-column word with a colon: the label before it, then the rest as a statement of its
// own; a '=' or a directive after the colon belongs to the label. label is the text before the
// colon, which stands at text[colon].
static void colon_label(char *text, std::string_view label, size_t colon)
{
    char *rest = text + colon + 1;
    char *next = next_char(rest);
    if (!label.empty() && next) {
        if (next[0] == '=') {
            equate(label, next + 1);
            return;
        }
        if (char *value = bare_equ(next)) {
            equate(label, value);
            return;
        }
        if (char *value = define_equ(next)) {
            equate(label, value);
            return;
        }
        std::string named(label);
        if (next[0] == '.' && handle_directive(named.data(), next) == 0)
            return;
    }
    if (!label.empty())
        label_alone(label);
    if (next) {
        // the rest is a statement that begins with a blank: the colon's place gives it one
        text[colon] = ' ';
        do_assemble_line(text + colon);
    }
}

// A statement that begins in its first column.
// label-statement = word ( ":" rest | "=" expr | "equ" expr | directive | instruction )?
static void label_statement(char *text, const std::string &word, char *after,
                            char *args)
{
    size_t colon = label_colon(word);
    if (colon != std::string::npos) {
        colon_label(text, word.substr(0, colon), colon);
        return;
    }
    if (!args) {
        label_alone(word);
        return;
    }
    if (args[0] == '=') {
        equate(word.c_str(), args + 1);
        return;
    }
    if (directive_define(word, args)) {
        std::string indented = " ";
        indented += text;
        do_assemble_line(&indented[0]);
        return;
    }
    // "name (x)" is a call written with a blank; "loop ld a,(hl)" is a label and an instruction
    size_t last = strlen(text);
    while (last > 0 && (text[last - 1] == ' ' || text[last - 1] == '\t'))
        last--;
    if (args[0] == '(' && last > 0 && text[last - 1] == ')') {
        assemble_line((word + args).c_str());
        return;
    }
    std::string second;
    char *rest = get_word(args, second);
    int define = search_defines(second.data());
    if (define >= 0 && equate_define(define)) {
        equate(word.c_str(), rest);
        return;
    }
    if (define >= 0) {
        if (expansion_refused(EXPAND_TEXT, nullptr))
            return;
        std::string rebuilt = word;
        rebuilt += *after;
        rebuilt += define_array[define].contents;
        rebuilt += rest;
        assemble_line(rebuilt.c_str());
        return;
    }
    if (char *value = bare_equ(args)) {
        equate(word.c_str(), value);
        return;
    }
    label_alone(word);
    do_assemble_line(after);
}

// The common statement, an indented mnemonic of the table with its arguments, found without
// copying its first word; 1 when it was assembled. Anything else (a quote or '#' in the word, a
// long word, a directive after it, a word that is no mnemonic) is left to do_assemble_line.
static int plain_instruction(char *text)
{
    if (text[0] != ' ' && text[0] != '\t')
        return 0;
    char *start = next_char(text);
    if (!start || *start == '#' || *start == '.')
        return 0;
    if (!pass_one && replay_statement(text, start))
        return 1;
    // the name upper-cased and hashed as fnv_hash would, in one loop
    char name[16];
    size_t length = 0;
    uint32_t hash = FNV_START;
    for (char *p = start; *p && *p != ' ' && *p != '\t'; p++) {
        if (*p == '"' || *p == '\'' || length + 1 == sizeof name)
            return 0;
        char c = *p >= 'a' && *p <= 'z' ? (char)(*p - 'a' + 'A') : *p;
        name[length++] = c;
        hash = fnv_step(hash, (unsigned char)c);
    }
    char *args = next_char(start + length);
    if (args && args[0] == '.')
        return 0;
    int mnemonic = find_hashed_mnemonic(std::string_view(name, length), hash);
    if (mnemonic < 0)
        return 0;
    match_instruction(mnemonic, text, args, true);
    return 1;
}

// The other common statement: a label of letters, digits and '_' in the first column, a colon
// and a blank or nothing after it, and no directive after that. It goes to colon_label as
// label_statement would send it, without copying the first word. 1 when it was taken.
static int plain_colon_label(char *text)
{
    size_t length = 0;
    for (;; length++) {
        char c = text[length];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            break;
    }
    if (length == 0 || text[length] != ':')
        return 0;
    char after = text[length + 1];
    if (after != '\0' && after != ' ' && after != '\t')
        return 0;
    char *args = next_char(text + length + 1);
    if (args && args[0] == '.')
        return 0;
    colon_label(text, std::string_view(text, length), length);
    return 1;
}

void do_assemble_line(char *text)
{
    if (plain_instruction(text) || plain_colon_label(text))
        return;
    std::string word;
    char *after = get_word(text, word);
    if (!after)
        return;
    char *args = next_char(after);
    if (word[0] == '#') {
        handle_preop(word.data(), args);
        return;
    }
    if (word[0] == '.' || (args && args[0] == '.')) {
        std::string first = word;
        char *directive = word[0] == '.' ? next_char(text) : args;
        if (handle_directive(first.data(), directive) == 0)
            return;
        // a preprocessor command written with a '.' is that command
        if (word[0] == '.' && find_preop(word.c_str() + 1) >= 0) {
            std::string command = "#" + word.substr(1);
            handle_preop(&command[0], args);
            return;
        }
    }
    if (text[0] == ' ' || text[0] == '\t')
        instruction_statement(text, word, args);
    else
        label_statement(text, word, after, args);
}
