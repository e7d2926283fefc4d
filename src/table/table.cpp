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
static name_slot &mnemonic_slot(std::string_view name)
{
    size_t mask = mnemonic_slots.size() - 1;
    uint32_t hash = fnv_hash(FNV_START, name.data(), name.size());
    size_t slot = hash & mask;
    while (mnemonic_slots[slot].position >= 0 &&
           (mnemonic_slots[slot].hash != hash ||
            cmd_inf[mnemonic_slots[slot].position].name != name))
        slot = (slot + 1) & mask;
    mnemonic_slots[slot].hash = hash;
    return mnemonic_slots[slot];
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

// The literal start of a pattern, up to its first '*' and at most four bytes, as text_head
// packs them: arguments can fit the pattern only if their head agrees under the mask. A
// pattern without '*' shorter than four bytes takes its end too, as it fits only itself.
static void pattern_head(const std::string &pattern, uint32_t &head, uint32_t &mask)
{
    size_t literal = std::min(pattern.find('*'), pattern.size() + 1);
    head = text_head(pattern.c_str());
    mask = 0;
    for (size_t i = 0; i < 4 && i < literal; i++)
        mask |= 0xFFu << (8 * i);
    head &= mask;
}

// The literal end of a pattern, after its last '*' and at most four bytes, as text_tail packs
// them: a match ends with these bytes, as the text after the last capture is taken literally.
static void pattern_tail(const std::string &pattern, uint32_t &tail, uint32_t &mask)
{
    size_t star = pattern.rfind('*');
    size_t literal = star == std::string::npos ? pattern.size() : pattern.size() - star - 1;
    tail = text_tail(pattern.c_str(), pattern.size());
    mask = 0;
    for (size_t i = 0; i < 4 && i < literal; i++)
        mask |= 0xFFu << (8 * i);
    tail &= mask;
}

// Sorts the group's entries into one list per first character of the arguments.
static void build_candidates(mnemonic_entry &record)
{
    record.heads.resize(4 * (size_t)record.count);
    for (int32_t offset = 0; offset < record.count; offset++) {
        const std::string &pattern = command_set[record.first + offset].args;
        pattern_head(pattern, record.heads[4 * offset], record.heads[4 * offset + 1]);
        pattern_tail(pattern, record.heads[4 * offset + 2], record.heads[4 * offset + 3]);
    }
    record.candidates.clear();
    // a character that begins no pattern gets the list of the patterns that begin with '*',
    // as '*' itself does: that list is made once
    bool begins[256] = {};
    for (int32_t offset = 0; offset < record.count; offset++)
        begins[(unsigned char)command_set[record.first + offset].args[0]] = true;
    begins[(unsigned char)'*'] = false;
    int wildcard_list = -1;
    std::vector<int32_t> list;
    for (int c = 0; c < 256; c++) {
        if (!begins[c] && wildcard_list >= 0) {
            record.candidate_list[c] = (uint8_t)wildcard_list;
            continue;
        }
        list.clear();
        for (int32_t offset = 0; offset < record.count; offset++) {
            if (may_start(command_set[record.first + offset].args, (unsigned char)c))
                list.push_back(offset);
        }
        size_t known = 0;
        while (known < record.candidates.size() && record.candidates[known] != list)
            known++;
        if (known == record.candidates.size())
            record.candidates.push_back(list);
        record.candidate_list[c] = (uint8_t)known;
        if (!begins[c])
            wildcard_list = (int)known;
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
static int store_entry(std::string_view mnemonic, const instruction_entry &entry)
{
    int known = find_mnemonic(mnemonic);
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
        command_set.insert(command_set.begin() + position, entry);
        cmd_inf[known].count++;
    } else {
        position = total_commands;
        command_set.push_back(entry);
        cmd_inf.push_back(mnemonic_entry{std::string(mnemonic), position, 1, 0, {}, {}, {}, 0});
        if (mnemonic_slots.size() < 2 * cmd_inf.size() + 2)
            index_mnemonics();
        else
            mnemonic_slot(mnemonic).position = (int32_t)cmd_inf.size() - 1;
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
    const char *start = p;
    int in_double = 0;
    for (; *p; p++) {
        if ((*p == ' ' || *p == '\t') && !in_double)
            break;
        if (*p == '"' && (p == line || p[-1] != '\\'))
            in_double = !in_double;
    }
    word = std::string_view(start, (size_t)(p - start));
    rest = p;
    return true;
}

// A column as the evaluators read it, NUL-terminated: in room when it fits, else in spill.
template <size_t size>
static const char *column_text(std::string_view column, char (&room)[size], std::string &spill)
{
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

// Stores one table line (upper-cased in place): mnemonic, args, opcode, nbytes, then the optional
// rule, class, shift and or columns. Returns the new entry's index, or -1 when a required column
// is missing (reported, naming the step after it), the length does not fit (reported) or the
// class is above 1 (dropped silently).
int add_instruction(char *text)
{
    if (!next_char(text))
        return missing_step("instr");
    upcase(text);
    // each column a view into the line; get_word's rules, without a copy per column
    const char *rest = text;
    std::string_view mnemonic, column;
    char room[32];
    std::string spill;
    table_word(text, rest, mnemonic);
    instruction_entry entry{};
    if (!table_word(text, rest, column))
        return missing_step("opcode");
    entry.args.assign(column);
    if (!table_word(text, rest, column))
        return missing_step("nbytes");
    entry.opcode = conv_hex(column_text(column, room, spill));
    if (!table_word(text, rest, column))
        return missing_step("rule");
    int32_t length = column_value(column, room, spill);
    entry.nbytes = (uint8_t)(length & 0xFF);
    bool more = table_word(text, rest, column);
    if (more) {
        entry.rule = rule_number(column);
        more = table_word(text, rest, column);
    }
    if (more) {
        if (column_value(column, room, spill) > 1)
            return -1;
        more = table_word(text, rest, column);   // the shift column, not used
        if (more && table_word(text, rest, column)) {
            int32_t or_value = conv_hex(column_text(column, room, spill));
            entry.or_low = (uint8_t)(or_value & 0xFF);
            entry.or_high = (uint8_t)(((uint32_t)or_value >> 8) & 0xFF);
        }
    }
    if (current_parse_error == 0 && !length_fits(entry, length))
        return -1;
    return store_entry(mnemonic, entry);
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
