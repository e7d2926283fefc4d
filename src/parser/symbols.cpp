#include "assembler.h"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <set>
#include <utility>

std::vector<label_entry> label_array;
int total_labels;
std::vector<define_entry> define_array;
int total_defines;

static std::vector<std::string> command_defines;   // -D defines as "NAME VALUE", in order
static int case_sensitive;   // --case-sensitive: label and define names keep their case

// The characters that end a word when a redefinition puts the old contents in place of the
// define's own name: the expression operators, the statement separator, comma and blanks.
static const char word_separators[] = "+-*<>|&/%^\\, \t";

constexpr size_t NAME_BYTES = MAX_NAME_LENGTH;   // of a name that the tables look at

// Names compare as unsigned bytes, on at most their first 256 characters (their key), so names
// that agree that far are one name. A name holds no NUL.
static size_t key_length(const std::string &name)
{
    return std::min(name.size(), NAME_BYTES);
}

// As strncmp with the limit of 256 orders them: by the common bytes, then the shorter first.
bool name_order(const std::string &a, const std::string &b)
{
    size_t a_length = key_length(a);
    size_t b_length = key_length(b);
    int order = memcmp(a.data(), b.data(), std::min(a_length, b_length));
    return order != 0 ? order < 0 : a_length < b_length;
}

// Name to table position, by open addressing with the names' hashes beside the positions. The
// slots are a power of two, at most half used. Names hash and compare on their keys.
struct symbol_slot {
    int32_t position;   // in the table, or -1 for an empty slot
    uint32_t hash;      // of the name at position
};
struct symbol_index {
    std::vector<symbol_slot> slots;   // a power of two of them, or none before the first name
    size_t used;                      // slots holding a position: the table's size when in step
};
static symbol_index label_slots;    // for label_array
static symbol_index define_slots;   // for define_array

// The hash of name's key, and its length in length.
static uint32_t key_hash(const char *name, size_t &length)
{
    uint32_t hash = FNV_START;
    size_t i = 0;
    for (; i < NAME_BYTES && name[i]; i++)
        hash = fnv_step(hash, (unsigned char)name[i]);
    length = i;
    return hash;
}

// The slot that holds the name (its key's length and hash given), or the empty slot where it
// would go.
template <typename Entry>
static size_t find_slot(const symbol_index &index, const std::vector<Entry> &table,
                        const char *name, size_t length, uint32_t hash)
{
    size_t mask = index.slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const symbol_slot &held = index.slots[slot];
        if (held.position < 0)
            return slot;
        if (held.hash != hash)
            continue;
        const std::string &other = table[held.position].name;
        if (key_length(other) == length && memcmp(other.data(), name, length) == 0)
            return slot;
    }
}

// Puts a name's slot into the first empty slot from its hash on: names in the table are
// distinct, so nothing is compared.
static void place_slot(symbol_index &index, symbol_slot held)
{
    size_t mask = index.slots.size() - 1;
    size_t slot = held.hash & mask;
    while (index.slots[slot].position >= 0)
        slot = (slot + 1) & mask;
    index.slots[slot] = held;
}

// Makes the slots anew with room for one more name: from the hashes they hold when they are in
// step with the table, else (the table was emptied, say) from the table's names.
template <typename Entry>
static void refit_slots(symbol_index &index, const std::vector<Entry> &table)
{
    size_t wanted = 64;
    while (wanted < 2 * table.size() + 2)
        wanted *= 2;
    std::vector<symbol_slot> held = std::move(index.slots);
    index.slots.assign(wanted, symbol_slot{-1, 0});
    if (index.used == table.size()) {
        for (const symbol_slot &slot : held)
            if (slot.position >= 0)
                place_slot(index, slot);
    } else {
        for (size_t i = 0; i < table.size(); i++) {
            size_t length;
            place_slot(index, symbol_slot{(int32_t)i, key_hash(table[i].name.c_str(), length)});
        }
    }
    index.used = table.size();
}

// Keeps the slots in step with the table, at most half used after one more name.
template <typename Entry>
static inline void fit_slots(symbol_index &index, const std::vector<Entry> &table)
{
    if (index.used != table.size() || 2 * table.size() + 2 > index.slots.size())
        refit_slots(index, table);
}

// The slot that holds the position, whose name has the hash given.
static size_t slot_of_position(const symbol_index &index, uint32_t hash, int position)
{
    size_t mask = index.slots.size() - 1;
    size_t slot = hash & mask;
    while (index.slots[slot].position != position)
        slot = (slot + 1) & mask;
    return slot;
}

// Empties a slot and moves back the later slots of its run that may stand there, so that every
// name stays reachable from its hash without marks for removed names.
static void clear_slot(symbol_index &index, size_t slot)
{
    size_t mask = index.slots.size() - 1;
    size_t hole = slot;
    for (size_t next = (slot + 1) & mask; index.slots[next].position >= 0;
         next = (next + 1) & mask) {
        size_t home = index.slots[next].hash & mask;
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            index.slots[hole] = index.slots[next];
            hole = next;
        }
    }
    index.slots[hole] = symbol_slot{-1, 0};
    index.used--;
}

// Positions in a table in the tables' order of names.
template <typename Entry>
static std::vector<int> names_in_order(const std::vector<Entry> &table)
{
    std::vector<int> order(table.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&table](int a, int b) { return name_order(table[a].name, table[b].name); });
    return order;
}

void set_case_sensitive(int on)
{
    case_sensitive = on;
}

int names_keep_case()
{
    return case_sensitive;
}

char *fold_name(char *name)
{
    return case_sensitive ? name : upcase(name);
}

char *pack_name(char *name)
{
    return case_sensitive ? squeeze_blanks(name) : pack_string(name);
}

// Each byte as a folded name holds it outside quotes, or 0 for the bytes that end the quick
// loop of fold_and_hash: NUL and the quotes.
struct name_byte_table {
    unsigned char upper[256];   // indexed by the byte
};

static constexpr name_byte_table make_name_bytes()
{
    name_byte_table table{};
    for (int c = 1; c < 256; c++)
        table.upper[c] = (unsigned char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    table.upper[(unsigned char)'"'] = 0;
    table.upper[(unsigned char)'\''] = 0;
    return table;
}

static constexpr name_byte_table name_bytes = make_name_bytes();

// Folds name in place as fold_name does; returns the hash of its key, its length in length.
// Most names hold no quote: those are upper-cased and hashed in one loop.
static inline uint32_t fold_and_hash(char *name, size_t &length)
{
    if (!case_sensitive) {
        uint32_t hash = FNV_START;
        for (size_t i = 0; i < NAME_BYTES; i++) {
            unsigned char c = name_bytes.upper[(unsigned char)name[i]];
            if (c == 0) {
                if (name[i] != '\0')
                    break;
                length = i;
                return hash;
            }
            name[i] = (char)c;
            hash = fnv_step(hash, c);
        }
        fold_name(name);   // a quote, or a name longer than its key
    }
    return key_hash(name, length);
}

int search_labels(char *name)
{
    size_t length;
    uint32_t hash = fold_and_hash(name, length);
    if (label_array.empty())
        return -1;
    fit_slots(label_slots, label_array);
    return label_slots.slots[find_slot(label_slots, label_array, name, length, hash)].position;
}

// Enters a label, or gives an existing one a new value with a message when the value differs.
void insert_label(std::string_view name, int32_t value)
{
    std::string upper(name);
    size_t length;
    uint32_t hash = fold_and_hash(&upper[0], length);
    fit_slots(label_slots, label_array);
    size_t slot = find_slot(label_slots, label_array, upper.data(), length, hash);
    if (label_slots.slots[slot].position >= 0) {
        label_entry &label = label_array[label_slots.slots[slot].position];
        if (label.value != value) {
            post_error("Label name %s has already been used.", upper.c_str());
            label.value = value;
        }
        return;
    }
    if (upper.size() > MAX_NAME_LENGTH)
        post_error("Label name %s is longer than %zu characters.", upper.c_str(), MAX_NAME_LENGTH);
    label_slots.slots[slot] = symbol_slot{(int32_t)label_array.size(), hash};
    label_slots.used++;
    label_array.push_back(label_entry{std::move(upper), value});
    total_labels = (int)label_array.size();
}

std::vector<int> labels_in_order()
{
    return names_in_order(label_array);
}

// The walk of the defines in the order of names, in which each step may add or remove defines:
// the names as they stood at the start, and those added since. Names are held by their keys,
// which std::string orders as the tables order names.
struct define_walk_state {
    int active;                      // 1 from start_define_walk to the walk's end
    int begun;                       // 1 once a define was given
    std::string last;                // key of the define given last
    std::vector<std::string> keys;   // of the defines at the start, in order
    size_t next;                     // the first of keys not yet passed
    std::set<std::string> added;     // keys of the defines added during the walk
};
static define_walk_state define_walk;

// The slot of define_slots for the name, whose hash is stored.
static size_t define_slot(const char *name, uint32_t &hash)
{
    size_t length;
    hash = key_hash(name, length);
    fit_slots(define_slots, define_array);
    return find_slot(define_slots, define_array, name, length, hash);
}

// Stores the define's position, or the one a new define of that name would get (the end of
// define_array).
int do_search_names(int *position, const char *name)
{
    *position = (int)define_array.size();
    if (define_array.empty())
        return 0;
    uint32_t hash;
    int32_t found = define_slots.slots[define_slot(name, hash)].position;
    if (found < 0)
        return 0;
    *position = found;
    return 1;
}

// The first bytes of the defines' names since the tables were last reset; a removed define's
// stays marked, which only costs a lookup.
static character_set define_firsts;

bool define_may_begin(char first)
{
    return define_firsts.marked[(unsigned char)first];
}

// A new define at the end of define_array, in the empty slot that define_slot gave for its name.
static int add_define(size_t slot, uint32_t hash, const char *name, const char *contents)
{
    int position = (int)define_array.size();
    define_slots.slots[slot] = symbol_slot{position, hash};
    define_slots.used++;
    define_array.emplace_back();   // made in place: no entry to move in
    define_array.back().name = name;
    define_array.back().contents = contents;
    define_firsts.marked[(unsigned char)name[0]] = true;
    total_defines = (int)define_array.size();
    if (define_walk.active)
        define_walk.added.insert(std::string(name, strnlen(name, NAME_BYTES)));
    return position;
}

std::vector<int> defines_in_order()
{
    return names_in_order(define_array);
}

void start_define_walk()
{
    define_walk = define_walk_state{};
    for (int position : defines_in_order())
        define_walk.keys.push_back(define_array[position].name.substr(0, NAME_BYTES));
    define_walk.active = 1;
}

// The first key at or after the walk's place among those it started with that is past the last
// one given and still names a define; the ones before it are passed for good (one that comes
// back is among those added).
static const std::string *next_start_key()
{
    int position;
    for (; define_walk.next < define_walk.keys.size(); define_walk.next++) {
        const std::string &key = define_walk.keys[define_walk.next];
        if ((!define_walk.begun || define_walk.last < key) &&
            do_search_names(&position, key.c_str()))
            return &key;
    }
    return nullptr;
}

// The first key added during the walk that is past the last one given and still names a define;
// the gone ones on the way are dropped.
static const std::string *next_added_key()
{
    std::set<std::string> &added = define_walk.added;
    auto key = define_walk.begun ? added.upper_bound(define_walk.last) : added.begin();
    int position;
    while (key != added.end() && !do_search_names(&position, key->c_str()))
        key = added.erase(key);
    return key == added.end() ? nullptr : &*key;
}

int next_define_in_walk()
{
    if (!define_walk.active)
        return -1;
    const std::string *key = next_start_key();
    const std::string *added = next_added_key();
    if (added && (!key || *added < *key))
        key = added;
    if (!key) {
        define_walk = define_walk_state{};
        return -1;
    }
    define_walk.last = *key;
    define_walk.begun = 1;
    int position;
    do_search_names(&position, define_walk.last.c_str());
    return position;
}

int search_defines(char *name)
{
    if (total_defines == 0)
        return -1;
    pack_name(name);
    if (!define_may_begin(name[0]))
        return -1;
    int position;
    return do_search_names(&position, name) ? position : -1;
}

// Whether text begins with "EVAL(", in any case.
static bool starts_with_eval(const char *text)
{
    for (int i = 0; i < 5; i++) {
        char c = text[i] >= 'a' && text[i] <= 'z' ? (char)(text[i] - 'a' + 'A') : text[i];
        if (c != "EVAL("[i])
            return false;
    }
    return true;
}

// The contents "EVAL(expression)rest" become "$" and the value in hexadecimal, then rest.
static int insert_eval_define(char *name, char *argument_text)
{
    std::string argument;
    char *rest = get_level_word(argument_text, argument, ')');
    int32_t value = argument.empty() ? 0 : parse_string(argument.c_str());
    char digits[16];
    snprintf(digits, sizeof digits, "$%X", (unsigned)value);
    std::string contents = digits;
    contents += rest;
    return insert_define(name, &contents[0]);
}

// Builds the new contents with every word equal to name replaced by the old contents. 0 when
// that adds more than MAX_DEFINE_GROWTH characters (a define using its name twice doubles each
// time it is redefined), -1 when the line's budget cannot pay for the copies of the old contents.
static int substitute_name(const char *contents, const std::string &name, const std::string &old,
                           std::string &result)
{
    size_t limit = strlen(contents) + MAX_DEFINE_GROWTH;
    result.clear();
    size_t start = 0;   // of the current word
    for (size_t i = 0;; i++) {
        char c = contents[i];
        if (c != '\0' && !strchr(word_separators, c))
            continue;
        size_t length = i - start;
        if (length == name.size() && name.compare(0, length, contents + start, length) == 0) {
            if (charge_line_work(old.size()))
                return -1;
            result += old;
        } else {
            result.append(contents + start, length);
        }
        if (result.size() > limit)
            return 0;
        if (c == '\0')
            return 1;
        result += c;
        start = i + 1;
    }
}

// Enters a define, or replaces an existing one's contents; returns its position.
int insert_define(char *name, char *contents)
{
    pack_name(name);
    if (!case_sensitive)
        upcase(contents);
    char *start = next_char(contents);
    if (start && starts_with_eval(start))
        return insert_eval_define(name, start + 5);
    uint32_t hash;
    size_t slot = define_slot(name, hash);
    int position = define_slots.slots[slot].position;
    if (position < 0)
        return add_define(slot, hash, name, contents);
    define_entry &define = define_array[position];
    std::string replaced;
    int substituted = substitute_name(contents, name, define.contents, replaced);
    if (substituted == 0)
        post_error("Define %s would grow by more than %zu characters.", name, MAX_DEFINE_GROWTH);
    if (substituted <= 0)
        return position;
    define.contents = std::move(replaced);
    return position;
}

// The last define takes the removed one's place, so nothing else moves.
void remove_define(int position)
{
    assert(position >= 0 && position < (int)define_array.size());
    fit_slots(define_slots, define_array);
    size_t length;
    uint32_t hash = key_hash(define_array[position].name.c_str(), length);
    clear_slot(define_slots, slot_of_position(define_slots, hash, position));
    int last = (int)define_array.size() - 1;
    if (position != last) {
        hash = key_hash(define_array[last].name.c_str(), length);
        define_slots.slots[slot_of_position(define_slots, hash, last)].position = position;
        define_array[position] = std::move(define_array[last]);
    }
    define_array.pop_back();
    total_defines = (int)define_array.size();
}

void set_command_defines(const std::vector<std::string> &texts)
{
    command_defines = texts;
}

// Makes the define as #DEFINE does from the same text: the name ends at a blank or at its
// parameter list, and one character after it is dropped from the contents.
static void enter_command_define(const std::string &text)
{
    size_t rest = std::min(text.find_first_of("( \t"), text.size());
    std::string name = text.substr(0, rest);
    std::string params;
    int has_params = rest < text.size() && text[rest] == '(';
    if (has_params) {
        size_t close = std::min(text.find(')', rest), text.size());
        params = text.substr(rest + 1, close - rest - 1);
        rest = std::min(close + 1, text.size());
    }
    std::string contents = " ";
    if (text.find_first_not_of(" \t", rest) != std::string::npos)
        contents = text.substr(rest + 1);
    int position = insert_define(&name[0], &contents[0]);
    if (define_array[position].name.size() > MAX_NAME_LENGTH)
        post_error("Define name %s is longer than %zu characters.", name.c_str(), MAX_NAME_LENGTH);
    if (has_params)
        define_array[position].params = params;
}

void set_define_params(int position, const std::string &params)
{
    define_array[position].params = params;
}

void append_define(int position, const char *text)
{
    define_array[position].contents += text;
}

void cut_define(int position, size_t length)
{
    define_array[position].contents.resize(length);
}

void reset_symbols()
{
    label_array.clear();
    label_slots = symbol_index{};
    total_labels = 0;
    define_array.clear();
    define_slots = symbol_index{};
    define_walk = define_walk_state{};
    define_firsts = character_set{};
    total_defines = 0;
    case_sensitive = 0;
    command_defines.clear();
}

void reset_defines()
{
    define_array.clear();
    // the slots keep their size: the next pass makes as many defines again
    std::fill(define_slots.slots.begin(), define_slots.slots.end(), symbol_slot{-1, 0});
    define_slots.used = 0;
    define_walk = define_walk_state{};
    define_firsts = character_set{};
    uint32_t hash;
    size_t slot = define_slot("KOVRA", hash);
    add_define(slot, hash, "KOVRA", "");
    for (const std::string &text : command_defines)
        enter_command_define(text);
}
