#include "assembler.h"

#include <algorithm>


std::vector<instruction_entry> command_set;
std::vector<mnemonic_entry> cmd_inf;
int total_commands;
int total_mnemonics;

// The rule names of the table's rule column; a name's position is its rule_type (same order).
static const char *const com_types[] = {"NOP", "ZBIT", "R1", "ZIX"};   // same order as rule_type
static_assert(sizeof com_types / sizeof com_types[0] == TOTAL_RULES, "one name per rule");

// A missing column is reported by the name of the step that would have followed it.
static int missing_step(const char *step)
{
    post_error("Missing data at %s step of new instruction", step);
    return -1;
}

static uint8_t rule_number(std::string_view name)
{
    for (int rule = RULE_NOP; rule < TOTAL_RULES; rule++) {
        if (name == com_types[rule])
            return (uint8_t)rule;
    }
    return RULE_NOP;
}

// The name index, kept in step with every record that is added or moved; the slots are a power
// of two, at most half used.
static std::vector<name_slot> mnemonic_slots;
// The cmd_inf position of each entry's group, by command_set position; made on first use and
// kept in step by swap_mnemonics, emptied when the groups change.
static std::vector<int32_t> entry_groups;

// The slot that holds the name, or the empty slot where it would go; the hash is stored there.
// A slot's hash is always its record's: swap_mnemonics moves positions between slots.
static name_slot &mnemonic_slot(std::string_view name, uint32_t hash)
{
    size_t mask = mnemonic_slots.size() - 1;
    size_t slot = hash & mask;
    while (mnemonic_slots[slot].position >= 0 &&
           (mnemonic_slots[slot].hash != hash ||
            cmd_inf[mnemonic_slots[slot].position].name != name))
        slot = (slot + 1) & mask;
    mnemonic_slots[slot].hash = hash;
    return mnemonic_slots[slot];
}

static name_slot &mnemonic_slot(std::string_view name)
{
    return mnemonic_slot(name, fnv_hash(FNV_START, name.data(), name.size()));
}

static void index_mnemonics()
{
    size_t wanted = 64;
    while (wanted < 2 * cmd_inf.size() + 2)
        wanted *= 2;
    mnemonic_slots.assign(wanted, name_slot{-1, 0});
    for (size_t i = 0; i < cmd_inf.size(); i++)
        mnemonic_slot(cmd_inf[i].name).position = (int32_t)i;
}

void reset_table()
{
    command_set.clear();
    cmd_inf.clear();
    total_commands = 0;
    total_mnemonics = 0;
    entry_groups.clear();
    index_mnemonics();
}

table_snapshot save_table()
{
    return table_snapshot{command_set, cmd_inf, mnemonic_slots};
}

void restore_table(const table_snapshot &saved)
{
    command_set = saved.commands;
    cmd_inf = saved.mnemonics;
    mnemonic_slots = saved.slots;
    total_commands = (int)command_set.size();
    total_mnemonics = (int)cmd_inf.size();
    entry_groups.clear();
}

int find_mnemonic(std::string_view name)
{
    if (mnemonic_slots.empty())
        index_mnemonics();
    return mnemonic_slot(name).position;
}

int find_hashed_mnemonic(std::string_view name, uint32_t hash)
{
    if (mnemonic_slots.empty())
        index_mnemonics();
    return mnemonic_slot(name, hash).position;
}

// The two names' slots are found before the records move, so each keeps its one slot.
void swap_mnemonics(int a, int b)
{
    name_slot &slot_a = mnemonic_slot(cmd_inf[a].name);
    name_slot &slot_b = mnemonic_slot(cmd_inf[b].name);
    std::swap(cmd_inf[a], cmd_inf[b]);
    slot_a.position = b;
    slot_b.position = a;
    if (!entry_groups.empty()) {
        for (int mnemonic : {a, b}) {
            const mnemonic_entry &record = cmd_inf[mnemonic];
            std::fill_n(entry_groups.begin() + record.first, record.count, mnemonic);
        }
    }
}

int entry_mnemonic(int entry)
{
    if (entry_groups.size() != command_set.size()) {
        entry_groups.assign(command_set.size(), -1);
        for (size_t m = 0; m < cmd_inf.size(); m++)
            std::fill_n(entry_groups.begin() + cmd_inf[m].first, cmd_inf[m].count, (int32_t)m);
    }
    return entry_groups[entry];
}

bool may_start(const std::string &pattern, unsigned char c)
{
    return pattern[0] == '*' || (pattern[0] == (char)c && c != '*');
}

uint32_t text_head(const char *text)
{
    uint32_t head = 0;
    for (int i = 0; i < 4 && text[i]; i++)
        head |= (uint32_t)(unsigned char)text[i] << (8 * i);
    return head;
}

uint32_t text_tail(const char *text, size_t length)
{
    uint32_t tail = 0;
    for (size_t i = 0; i < 4 && i < length; i++)
        tail |= (uint32_t)(unsigned char)text[length - 1 - i] << (8 * i);
    return tail;
}

// The mask of the first bytes of a packed head or tail, at most four.
static uint32_t byte_mask(size_t bytes)
{
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
}

// The pattern's literal start and end, as head_fits reads them, into heads[0] to heads[3]: its
// head, up to its first '*' and at most four bytes, as text_head packs them, and that mask
// (arguments can fit the pattern only if their head agrees under the mask; a pattern without
// '*' shorter than four bytes takes its end too, as it fits only itself); then its tail after
// its last '*', as text_tail packs it, and that mask (a match ends with these bytes, as the text
// after the last capture is taken literally).
static void pattern_heads(const std::string &pattern, uint32_t *heads)
{
    size_t size = pattern.size(), first_star = std::string::npos, last_star = std::string::npos;
    for (size_t i = 0; i < size; i++) {
        if (pattern[i] == '*') {
            if (first_star == std::string::npos)
                first_star = i;
            last_star = i;
        }
    }
    uint32_t head_mask = byte_mask(first_star == std::string::npos ? size + 1 : first_star);
    uint32_t tail_mask = byte_mask(last_star == std::string::npos ? size : size - last_star - 1);
    heads[0] = text_head(pattern.c_str()) & head_mask;
    heads[1] = head_mask;
    heads[2] = text_tail(pattern.c_str(), size) & tail_mask;
    heads[3] = tail_mask;
}

// Sorts the group's entries into one list per first character of the arguments. A character
// that begins no pattern, and '*' itself, share the list of the patterns that begin with '*'
// (the first list); each character that begins a pattern has its own, those patterns and the
// '*' ones in the group's order.
static void build_candidates(mnemonic_entry &record)
{
    record.heads.resize(4 * (size_t)record.count);
    int32_t own[256] = {};   // the group's patterns that begin with each character
    for (int32_t offset = 0; offset < record.count; offset++) {
        const std::string &pattern = command_set[record.first + offset].args;
        pattern_heads(pattern, &record.heads[4 * (size_t)offset]);
        own[(unsigned char)pattern[0]]++;
    }
    int32_t wildcards = own[(unsigned char)'*'];
    own[(unsigned char)'*'] = 0;
    memset(record.candidate_list, 0, sizeof record.candidate_list);
    record.candidates.clear();
    record.candidates.emplace_back().reserve((size_t)wildcards);
    for (int c = 0; c < 256; c++) {
        if (own[c] == 0)
            continue;
        record.candidate_list[c] = (uint8_t)record.candidates.size();
        record.candidates.emplace_back().reserve((size_t)(own[c] + wildcards));
    }
    for (int32_t offset = 0; offset < record.count; offset++) {
        unsigned char first = (unsigned char)command_set[record.first + offset].args[0];
        if (first != '*') {
            record.candidates[record.candidate_list[first]].push_back(offset);
            continue;
        }
        for (std::vector<int32_t> &list : record.candidates)
            list.push_back(offset);
    }
    record.candidates_for = record.count;
}

// The group's lists, made already, take the entry just added at the group's end: an entry that
// begins with '*' joins every list, any other its character's, which is made when it is new.
static void extend_candidates(mnemonic_entry &record)
{
    int32_t offset = record.count - 1;
    const std::string &pattern = command_set[record.first + offset].args;
    record.heads.resize(4 * (size_t)record.count);
    pattern_heads(pattern, &record.heads[4 * (size_t)offset]);
    unsigned char first = (unsigned char)pattern[0];
    if (first == '*') {
        for (std::vector<int32_t> &list : record.candidates)
            list.push_back(offset);
    } else if (record.candidate_list[first] != 0) {
        record.candidates[record.candidate_list[first]].push_back(offset);
    } else {
        std::vector<int32_t> list = record.candidates[0];
        list.push_back(offset);
        record.candidate_list[first] = (uint8_t)record.candidates.size();
        record.candidates.push_back(std::move(list));
    }
    record.candidates_for = record.count;
}

const std::vector<int32_t> &group_candidates(int mnemonic, unsigned char first)
{
    mnemonic_entry &record = cmd_inf[mnemonic];
    if (record.candidates_for != record.count)
        build_candidates(record);
    return record.candidates[record.candidate_list[first]];
}

// Puts the entry at the end of its mnemonic's group, or starts a new group after all others.
// group is the cmd_inf position of the mnemonic stored last, or -1: the lines of a group mostly
// follow each other, and this spares their lookups. It is set to the entry's mnemonic.
static int store_entry(std::string_view mnemonic, instruction_entry &entry, int &group)
{
    bool same = group >= 0 && group < (int)cmd_inf.size() && cmd_inf[group].name == mnemonic;
    int known = same ? group : find_mnemonic(mnemonic);
    int position;
    if (known >= 0) {
        position = cmd_inf[known].first + cmd_inf[known].count;
        // groups after the insertion move up by one; the last group's entry is added at the end
        if (position < (int)command_set.size()) {
            for (mnemonic_entry &record : cmd_inf) {
                if (record.first >= position && &record != &cmd_inf[known])
                    record.first++;
            }
        }
        command_set.insert(command_set.begin() + position, std::move(entry));
        mnemonic_entry &record = cmd_inf[known];
        record.count++;
        if (record.candidates_for == record.count - 1)
            extend_candidates(record);
        group = known;
    } else {
        position = total_commands;
        command_set.push_back(std::move(entry));
        cmd_inf.push_back(mnemonic_entry{std::string(mnemonic), position, 1, 0, {}, {}, {}, 0});
        if (mnemonic_slots.size() < 2 * cmd_inf.size() + 2)
            index_mnemonics();
        else
            mnemonic_slot(mnemonic).position = (int32_t)cmd_inf.size() - 1;
        group = (int)cmd_inf.size() - 1;
    }
    total_commands = (int)command_set.size();
    total_mnemonics = (int)cmd_inf.size();
    entry_groups.clear();
    return position;
}

// The bytes the entry's opcode takes: up to its highest byte that is not zero, at least one.
static int32_t opcode_bytes(int32_t opcode)
{
    int32_t bytes = 1;
    while (bytes < 4 && ((uint32_t)opcode >> (8 * bytes)) != 0)
        bytes++;
    return bytes;
}

// A length that cannot hold the opcode and a byte for each operand, or is above
// MAX_INSTRUCTION_BYTES, is reported: the address would move by other than the bytes written.
// A ZBIT entry's lone operand is a bit number, ORed into the opcode.
static bool length_fits(const instruction_entry &entry, int32_t length)
{
    int32_t operands = (int32_t)std::count(entry.args.begin(), entry.args.end(), '*');
    if (entry.rule == RULE_ZBIT && operands == 1)
        operands = 0;
    int32_t least = opcode_bytes(entry.opcode) + operands;
    if (length >= least && length <= MAX_INSTRUCTION_BYTES)
        return true;
    post_error("Length %d of new instruction is outside %d to %d bytes", length, least,
               MAX_INSTRUCTION_BYTES);
    return false;
}

// The next word of a table line, as get_word finds it (blanks inside double quotes belong to
// it), as a view into the line; rest moves past it. False when no word remains. line is the
// start of the line: a quote there is never escaped.
static bool table_word(const char *line, const char *&rest, std::string_view &word)
{
    const char *p = rest;
    while (*p == ' ' || *p == '\t')
        p++;
    if (!*p)
        return false;
    rest = word_end(p, line);
    word = std::string_view(p, (size_t)(rest - p));
    return true;
}

// A column as the evaluators read it, NUL-terminated: in place when a NUL ends it already, else
// in room when it fits, else in spill. A view into a string may look at the byte after it.
template <size_t size>
static const char *column_text(std::string_view column, char (&room)[size], std::string &spill)
{
    if (column.data()[column.size()] == '\0')
        return column.data();
    if (column.size() < size) {
        memcpy(room, column.data(), column.size());
        room[column.size()] = '\0';
        return room;
    }
    spill.assign(column);
    return spill.c_str();
}

// A length or class column's value: nearly always one digit, which needs no evaluator.
template <size_t size>
static int32_t column_value(std::string_view column, char (&room)[size], std::string &spill)
{
    if (column.size() == 1 && column[0] >= '0' && column[0] <= '9')
        return column[0] - '0';
    return parse_string(column_text(column, room, spill));
}

// The columns a table line has, at most the eight that mean something: mnemonic, args, opcode,
// nbytes, rule, class, shift and or. Each a view of upper-cased text.
constexpr int MAX_TABLE_COLUMNS = 8;     // the words after the or column are not read
struct table_columns {
    std::string_view words[MAX_TABLE_COLUMNS];   // in the line's order
    int count;                           // words found, at most MAX_TABLE_COLUMNS
};

// Stores one table line's columns: mnemonic, args, opcode, nbytes, then the optional rule,
// class, shift and or columns. Returns the new entry's index, or -1 when a required column is
// missing (reported, naming the step after it), the length does not fit (reported) or the class
// is above 1 (dropped silently). group is store_entry's.
static int store_columns(const table_columns &columns, int &group)
{
    static const char *const steps[] = {"instr", "opcode", "nbytes", "rule"};
    if (columns.count < 4)
        return missing_step(steps[columns.count]);
    const std::string_view *word = columns.words;
    char room[32];
    std::string spill;
    instruction_entry entry{std::string(word[1]), 0, 0, 0, 0, 0, RULE_NOP};
    entry.opcode = conv_hex(column_text(word[2], room, spill));
    int32_t length = column_value(word[3], room, spill);
    entry.nbytes = (uint8_t)(length & 0xFF);
    if (columns.count > 4)
        entry.rule = rule_number(word[4]);
    if (columns.count > 5 && column_value(word[5], room, spill) > 1)
        return -1;
    // the shift column is not used
    if (columns.count > 7) {
        int32_t or_value = conv_hex(column_text(word[7], room, spill));
        entry.or_low = (uint8_t)(or_value & 0xFF);
        entry.or_high = (uint8_t)(((uint32_t)or_value >> 8) & 0xFF);
    }
    if (current_parse_error == 0 && !length_fits(entry, length))
        return -1;
    return store_entry(word[0], entry, group);
}

// The columns of an upper-cased line, each a view into it: get_word's rules, without a copy.
static table_columns line_columns(const char *text)
{
    table_columns columns;
    const char *rest = text;
    columns.count = 0;
    while (columns.count < MAX_TABLE_COLUMNS &&
           table_word(text, rest, columns.words[columns.count]))
        columns.count++;
    return columns;
}

// Stores one table line (upper-cased in place), as store_columns does.
int add_instruction(char *text)
{
    upcase(text);
    int group = -1;
    return store_columns(line_columns(text), group);
}

// Where reading a table file's text stands, as get_line's reader keeps it for a file.
struct table_reader {
    const char *text;                    // the file's bytes, a NUL after the last
    size_t size;                         // bytes of text
    size_t pos;                          // next byte to read
    size_t cchar;                        // bytes of the current physical line read so far
    int32_t line;                        // physical lines completed
    int at_end;                          // a read met the end
};

static void take_bytes(table_reader &reader, size_t count, int met_end)
{
    reader.pos += count;
    reader.cchar += count;
    if (met_end)
        reader.at_end = 1;
}

// Reads a statement up to the character that ends it, which it consumes, and returns that
// character (a line end, '\' or ';') or -1 at the end of the text; end is where the statement
// stops. The rules are the reader's for a file.
static int table_statement(table_reader &reader, size_t &end)
{
    statement_end statement = scan_statement(reader.text, reader.pos, reader.size, 1);
    int met_end = statement.ended < 0;
    end = statement.at;
    take_bytes(reader, end + (met_end ? 0 : 1) - reader.pos, met_end);
    return statement.ended;
}

// Completes a statement that ended with the character ended, as get_line does: a comment is
// skipped, a line end finishes the physical line; after a '\' the physical line goes on.
static void end_statement(table_reader &reader, int ended)
{
    int met_end;
    size_t next = line_rest_end(reader.text, reader.pos, reader.size, ended, met_end);
    take_bytes(reader, next - reader.pos, met_end);
    if (ended == '\\')
        return;
    reader.line++;
    reader.cchar = 0;
}

// The upper-case form of each character that a plain table line's column holds as it stands but
// for its case; 0 for those that end a column (blanks, line ends, ';', NUL) or that need the
// reader's rules ('\', '#', the quotes).
struct column_map {
    unsigned char to[256];               // by character
};
static constexpr column_map plain_column = [] {
    column_map map{};
    for (int c = 1; c < 256; c++)
        map.to[c] = (unsigned char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (unsigned char c : {' ', '\t', '\r', '\n', ';', '\\', '#', '"', '\''})
        map.to[c] = 0;
    return map;
}();

// Moves p past blanks; a NUL stands at end. The runs of spaces that line the columns up are
// passed eight bytes at a time.
static const char *skip_blanks(const char *p, const char *end)
{
    while (end - p >= 8) {
        uint64_t bytes;
        memcpy(&bytes, p, 8);
        uint64_t other = bytes ^ 0x2020202020202020u;   // 0 in each byte that is a space
        if (other == 0) {
            p += 8;
            continue;
        }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        p += __builtin_ctzll(other) / 8;
#else
        p += __builtin_clzll(other) / 8;
#endif
        break;
    }
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// A table line written plainly, read in one pass: its columns upper-cased and each ended by a
// NUL in room. Plainly is: it begins with a letter A to Z after blanks and holds no '\', '#',
// '\'' or NUL and no '"' but in a pair "", which quote nothing; it ends at a line end, ';' or
// the end of the text, like any statement. False, with nothing read, for any other line.
static bool plain_table_line(table_reader &reader, std::string &room, table_columns &columns,
                             int &ended)
{
    const char *start = reader.text + reader.pos;
    const char *end = reader.text + reader.size;
    const char *p = skip_blanks(start, end);
    if (*p < 'A' || *p > 'Z')
        return false;
    // the columns and their NULs take at most the line's bytes and one more
    size_t left = (size_t)(end - p);
    const char *newline = (const char *)memchr(p, '\n', left);
    size_t length = newline ? (size_t)(newline - p) : left;
    if (room.size() < length + 1)
        room.resize(length + 1);
    char *out = &room[0];
    columns.count = 0;
    for (;;) {
        char *word = out;
        for (;;) {
            unsigned char upper;
            while ((upper = plain_column.to[(unsigned char)*p]) != 0) {
                *out++ = (char)upper;
                p++;
            }
            if (p[0] != '"' || p[1] != '"')
                break;
            out[0] = out[1] = '"';
            out += 2;
            p += 2;
        }
        if (out > word && columns.count < MAX_TABLE_COLUMNS)
            columns.words[columns.count++] = std::string_view(word, (size_t)(out - word));
        *out++ = '\0';
        p = skip_blanks(p, end);
        unsigned char c = (unsigned char)*p;
        if (plain_column.to[c] != 0 || (c == '"' && p[1] == '"'))
            continue;   // the next column
        if (c == '\n' || c == '\r' || c == ';') {
            take_bytes(reader, (size_t)(p + 1 - start), 0);
            ended = c;
            return true;
        }
        if (c == '\0' && p == end) {
            take_bytes(reader, (size_t)(p - start), 1);
            ended = -1;
            return true;
        }
        return false;   // '\', '#', a quote or a NUL
    }
}

// Only a table line whose first character after blanks is a letter A to Z is an instruction.
static bool is_table_line(const char *text)
{
    const char *first = text + strspn(text, " \t");
    return *first >= 'A' && *first <= 'Z';
}

// Reads one logical line the reader's way and stores it when it is a table line.
static void read_table_line(table_reader &reader, std::string &line, int &group)
{
    size_t from = reader.pos, end;
    int ended = table_statement(reader, end);
    end_statement(reader, ended);
    line.assign(reader.text + from, end - from);
    line.resize(strlen(line.c_str()));
    if (!is_table_line(line.c_str()))
        return;
    stand_at_line(reader.line + (reader.cchar > 0));
    upcase(&line[0]);
    store_columns(line_columns(&line[0]), group);
}

void load_table_text(const char *text, size_t size)
{
    table_reader reader{text, size, 0, 0, 0, 0};
    if (size >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        reader.pos = 3;   // a byte order mark belongs to no line
    // room for every line to be an instruction, so that the entries are not moved as they grow
    size_t lines = 1;
    const char *end = text + size;
    for (const char *p = text; (p = (const char *)memchr(p, '\n', (size_t)(end - p))); p++)
        lines++;
    command_set.reserve(command_set.size() + lines);
    std::string room, line;   // the columns of a plain line; any other line
    table_columns columns;
    int ended, group = -1;
    while (!reader.at_end) {
        start_line_work();
        if (plain_table_line(reader, room, columns, ended)) {
            end_statement(reader, ended);
            stand_at_line(reader.line + (reader.cchar > 0));
            store_columns(columns, group);
        } else {
            read_table_line(reader, line, group);
        }
        show_parse_errors();
    }
    stand_at_line(reader.line + (reader.cchar > 0));
}

// Reads hexadecimal digits; any other character still adds its offset from '0', 'A' or 'a'.
int32_t conv_hex(const char *text)
{
    uint32_t value = 0;
    for (; *text; text++) {
        int c = (signed char)*text;
        int digit = c <= '9' ? c - 0x30 : c <= 'J' ? c - 0x37 : c - 0x57;
        value = value * 16 + (uint32_t)digit;
    }
    return (int32_t)value;
}

// Lookup is hashed, so the order of cmd_inf only orders stats.txt: most used mnemonics first.
void count_use(int entry, int mnemonic)
{
    command_set[entry].uses++;
    uint32_t uses = ++cmd_inf[mnemonic].uses;
    int to = mnemonic;
    while (to > 0 && cmd_inf[to - 1].uses < uses)
        to--;
    if (to != mnemonic)
        swap_mnemonics(to, mnemonic);
}
