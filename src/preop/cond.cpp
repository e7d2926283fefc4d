#include "assembler.h"

// The comparison characters of #IF; a position here is a slot of comp_table.
static const char comparitors[] = "=><!";

// Slots of comp_table, in its order. A comparison character followed by '=' takes the slot
// PAIRED_SLOTS above its own, so a lone '!' is equality like "==".
enum comparison_slot { SLOT_EQ, SLOT_GR, SLOT_L, SLOT_BANG, SLOT_GRE, SLOT_LE, SLOT_NEQ };
constexpr int PAIRED_SLOTS = 3;

static int c_eq(int32_t left, int32_t right) { return left == right; }
static int c_gr(int32_t left, int32_t right) { return left > right; }
static int c_l(int32_t left, int32_t right) { return left < right; }
static int c_neq(int32_t left, int32_t right) { return left != right; }
static int c_gre(int32_t left, int32_t right) { return left >= right; }
static int c_le(int32_t left, int32_t right) { return left <= right; }

// In the order of comparison_slot.
static int (*const comp_table[])(int32_t, int32_t) = {c_eq, c_gr, c_l, c_eq, c_gre, c_le, c_neq};

static const char *const else_or_endif[] = {"#ELSE", "#ENDIF"};
static const char *const endif_only[] = {"#ENDIF"};
static const char *const endcomment_only[] = {"#ENDCOMMENT"};

// An operand of nothing but blanks is 0.
static int32_t comparison_operand(const std::string &text)
{
    std::string copy = text;
    if (!next_char(copy.data()))
        return 0;
    return parse_string(copy.c_str());
}

// The truth of an #IF text. The comparison is found before anything is parsed, so "1<<2"
// compares 1 with "<2".
static int condition_holds(const char *text)
{
    std::string condition = text ? text : "";
    size_t at = condition.find_first_of(comparitors);
    if (at == std::string::npos)
        return comp_table[SLOT_GR](comparison_operand(condition), 0);
    int slot = (int)(strchr(comparitors, condition[at]) - comparitors);
    size_t right = at + 1;
    if (condition[right] == '=') {
        slot += PAIRED_SLOTS;
        right++;
    }
    int32_t left_value = comparison_operand(condition.substr(0, at));
    int32_t right_value = comparison_operand(condition.substr(right));
    return comp_table[slot](left_value, right_value);
}

void do_if(char *text)
{
    if (condition_holds(text))
        return;
    // the condition's errors belong to the #IF line, so they are listed before what it skips
    if (!pass_one)
        show_parse_errors();
    skip_until(else_or_endif, 2);
}

void do_ifdef(char *text, int wanted)
{
    std::string name;
    int found = 0;
    if (text && get_word(text, name) && !name.empty())
        found = search_defines(name.data()) >= 0;
    if (found != wanted)
        skip_until(else_or_endif, 2);
}

// #ELSE reached while assembling: the branch before it was taken.
void do_else()
{
    skip_until(endif_only, 1);
}

void do_comment()
{
    skip_until(endcomment_only, 1);
}

// The first word of a line, up to a blank outside double quotes, upper-cased; ".ENDIF" is
// "#ENDIF", as the command may be written with either prefix.
std::string block_word(std::string &line)
{
    std::string word;
    get_word(line.data(), word);
    upcase(word.data());
    if (word[0] == '.' && find_preop(word.c_str() + 1) >= 0)
        word[0] = '#';
    return word;
}

static int is_terminator(const std::string &word, const char *const *terminators, int count)
{
    for (int i = 0; i < count; i++) {
        if (word == terminators[i])
            return 1;
    }
    return 0;
}

// Reads and drops lines of the current source up to one whose first word is a terminator at
// depth 0; #IF.. and #ENDIF in between nest. The terminator is consumed too. A file that ends
// first is reported in pass 2; an expansion that ends first is how a block in a define ends.
void skip_until(const char *const *terminators, int count)
{
    int from_file = reading_file();
    block_listing block;
    open_block_listing(block);
    int depth = 0;
    std::string line;
    while (get_line(current_file, line)) {
        int listed = block_line_listed(block);
        if (!next_char(line.data()))
            continue;
        std::string word = block_word(line);
        if (word.compare(0, 3, "#IF") == 0)
            depth++;
        if (depth > 0) {
            if (word == "#ENDIF")
                depth--;
            continue;
        }
        if (is_terminator(word, terminators, count)) {
            list_block_close(listed, line, 0);
            return;
        }
        if (listed)
            list_read_line(line);
    }
    if (from_file && !pass_one) {
        list_block_left_open(block);
        // the last terminator is the one that closes the block: #ENDIF or #ENDCOMMENT
        post_error_at(block.origin, "Missing %s for the block opened at line %d.",
                      terminators[count - 1], (int)block.origin);
    }
}
