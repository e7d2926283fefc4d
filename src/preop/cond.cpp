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

// The blocks whose lines are being assembled, by the physical line that opened them (the #IF,
// or the #ELSE of one that failed), innermost last. Only blocks of files are kept: a file must
// close what it opens, while a block in pushed text ends with that text. The entries below
// file_floor belong to the files that include the current one.
static std::vector<int32_t> open_blocks;
static size_t file_floor;

static void open_block(int32_t origin)
{
    if (reading_file())
        open_blocks.push_back(origin);
}

// The innermost block of the current file is done: closed by #ENDIF, or reported.
static void close_block()
{
    if (reading_file() && open_blocks.size() > file_floor)
        open_blocks.pop_back();
}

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

// A failed condition's lines are skipped; an #ELSE after them opens the block anew.
static void skip_failed_branch()
{
    if (skip_until(else_or_endif, 2) == 0)
        open_block(statement_line());
}

void do_if(char *text)
{
    int32_t origin = statement_line();
    if (condition_holds(text)) {
        open_block(origin);
        return;
    }
    // the condition's errors belong to the #IF line, so they are listed before what it skips
    if (!pass_one)
        show_parse_errors();
    skip_failed_branch();
}

void do_ifdef(char *text, int wanted)
{
    std::string name;
    int found = 0;
    if (text && get_word(text, name) && !name.empty())
        found = search_defines(name.data()) >= 0;
    if (found == wanted)
        open_block(statement_line());
    else
        skip_failed_branch();
}

// #ELSE reached while assembling: the branch before it was taken, and its block ends with the
// skip, at #ENDIF or reported at the end of the file.
void do_else()
{
    skip_until(endif_only, 1);
    close_block();
}

// #ENDIF reached while assembling; one that closes nothing is ignored.
void do_endif()
{
    close_block();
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

static int terminator_position(const std::string &word, const char *const *terminators,
                               int count)
{
    for (int i = 0; i < count; i++) {
        if (word == terminators[i])
            return i;
    }
    return -1;
}

// Reads and drops lines of the current source up to one whose first word is a terminator at
// depth 0; #IF.. and #ENDIF in between nest. The terminator is consumed too. A file that ends
// first is reported in pass 2; an expansion that ends first is how a block in a define ends.
// Returns the position of the terminator in the list, or -1 when the source ended first.
int skip_until(const char *const *terminators, int count)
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
        int terminator = terminator_position(word, terminators, count);
        if (terminator >= 0) {
            list_block_close(listed, line, 0);
            return terminator;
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
    return -1;
}

size_t enter_file_blocks()
{
    size_t saved = file_floor;
    file_floor = open_blocks.size();
    return saved;
}

// Reports the blocks the file left open, innermost first, like a skip that reaches its end.
void leave_file_blocks(size_t saved)
{
    while (open_blocks.size() > file_floor) {
        int32_t origin = open_blocks.back();
        open_blocks.pop_back();
        if (pass_one)
            continue;
        list_file_left_open();
        post_error_at(origin, "Missing #ENDIF for the block opened at line %d.", (int)origin);
    }
    file_floor = saved;
}

void reset_blocks()
{
    open_blocks.clear();
    file_floor = 0;
}
