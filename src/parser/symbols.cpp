#include "assembler.h"

#include <algorithm>
#include <cassert>
#include <utility>

std::vector<label_entry> label_array;
int total_labels;
std::vector<define_entry> define_array;
std::map<std::string, int, bool (*)(const std::string &, const std::string &)>
    define_index(name_order);
int total_defines;

static std::vector<std::string> command_defines;   // -D defines as "NAME VALUE", in order
static int case_sensitive;   // --case-sensitive: label and define names keep their case

// The characters that end a word when a redefinition puts the old contents in place of the
// define's own name: the expression operators, the statement separator, comma and blanks.
static const char word_separators[] = "+-*<>|&/%^\\, \t";

constexpr size_t NAME_BYTES = MAX_NAME_LENGTH;   // of a name that the tables look at

// Names compare as unsigned bytes, on at most their first 256 characters, so names that agree
// that far are one name.
static int compare_names(const char *a, const char *b)
{
    return strncmp(a, b, NAME_BYTES);
}

bool name_order(const std::string &a, const std::string &b)
{
    return compare_names(a.c_str(), b.c_str()) < 0;
}

// Looks name up in define_index; stores the define's position, or the one a new define of that
// name would get (the end of define_array).
int do_search_names(int *position, const char *name)
{
    auto found = define_index.find(name);
    if (found == define_index.end()) {
        *position = (int)define_array.size();
        return 0;
    }
    *position = found->second;
    return 1;
}

// Name to label_array position, by open addressing: each slot holds a position or -1, and the
// slots are a power of two, at most half used. Names hash and compare on the bytes that
// compare_names looks at.
static std::vector<int32_t> label_slots;

// The slot that holds the name, whose hash is given, or the empty slot where it would go.
static size_t label_slot(const char *name, uint32_t hash)
{
    size_t mask = label_slots.size() - 1;
    size_t slot = hash & mask;
    while (label_slots[slot] >= 0 &&
           compare_names(label_array[label_slots[slot]].name.c_str(), name) != 0)
        slot = (slot + 1) & mask;
    return slot;
}

// The hash of the bytes of a name that compare_names looks at.
static uint32_t name_hash(const char *name)
{
    return fnv_hash(FNV_START, name, strnlen(name, NAME_BYTES));
}

// Keeps the slots in step with label_array: made anew when the table was emptied or fills up.
static void fit_label_slots()
{
    size_t wanted = label_slots.size();
    if (wanted < 64 || label_array.empty())
        wanted = 64;
    while (wanted < 2 * label_array.size() + 2)
        wanted *= 2;
    if (wanted == label_slots.size() && !label_array.empty())
        return;
    label_slots.assign(wanted, -1);
    for (size_t i = 0; i < label_array.size(); i++)
        label_slots[label_slot(label_array[i].name.c_str(), name_hash(label_array[i].name.c_str()))] =
            (int32_t)i;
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

int search_labels(char *name)
{
    // most names hold no quote: upper-case and hash them in one loop, else as fold_name does
    uint32_t hash = FNV_START;
    size_t i = 0;
    if (!case_sensitive) {
        for (; name[i] && name[i] != '"' && name[i] != '\'' && i < NAME_BYTES; i++) {
            if (name[i] >= 'a' && name[i] <= 'z')
                name[i] = (char)(name[i] - 'a' + 'A');
            hash = (hash ^ (unsigned char)name[i]) * 16777619u;
        }
    }
    if (case_sensitive || name[i]) {
        fold_name(name);
        hash = name_hash(name);
    }
    if (label_array.empty())
        return -1;
    fit_label_slots();
    return label_slots[label_slot(name, hash)];
}

// Enters a label, or gives an existing one a new value with a message when the value differs.
void insert_label(const char *name, int32_t value)
{
    std::string upper(name);
    fold_name(&upper[0]);
    fit_label_slots();
    size_t slot = label_slot(upper.c_str(), name_hash(upper.c_str()));
    if (label_slots[slot] >= 0) {
        label_entry &label = label_array[label_slots[slot]];
        if (label.value != value) {
            post_error("Label name %s has already been used.", upper.c_str());
            label.value = value;
        }
        return;
    }
    if (upper.size() > MAX_NAME_LENGTH)
        post_error("Label name %s is longer than %zu characters.", upper.c_str(), MAX_NAME_LENGTH);
    label_slots[slot] = (int32_t)label_array.size();
    label_array.push_back(label_entry{std::move(upper), value});
    total_labels = (int)label_array.size();
}

std::vector<int> labels_in_order()
{
    std::vector<int> order(label_array.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = (int)i;
    std::sort(order.begin(), order.end(), [](int a, int b) {
        return name_order(label_array[a].name, label_array[b].name);
    });
    return order;
}

int search_defines(char *name)
{
    if (total_defines == 0)
        return -1;
    pack_name(name);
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
    int position;
    if (!do_search_names(&position, name)) {
        define_index.emplace(name, position);
        define_array.push_back(define_entry{name, "", contents});
        total_defines = (int)define_array.size();
        return position;
    }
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
    define_index.erase(define_array[position].name);
    int last = (int)define_array.size() - 1;
    if (position != last) {
        define_array[position] = std::move(define_array[last]);
        define_index[define_array[position].name] = position;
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
    total_labels = 0;
    define_array.clear();
    define_index.clear();
    total_defines = 0;
    case_sensitive = 0;
    command_defines.clear();
}

void reset_defines()
{
    define_array.clear();
    define_index.clear();
    define_array.push_back(define_entry{"KOVRA", "", ""});
    define_index.emplace("KOVRA", 0);
    total_defines = 1;
    for (const std::string &text : command_defines)
        enter_command_define(text);
}
