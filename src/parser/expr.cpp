#include "assembler.h"

// An expression is split into a list of value and operator entries, each with the parenthesis
// depth it stands at, and the list is folded strictly from left to right.

constexpr int TERM_LIST_SIZE = 64;        // entries of the term list; a 31st value is a Term error
// Characters of one term: a name of the longest with "--" before it; a longer term is a Term
// error.
constexpr size_t MAX_TERM_LENGTH = MAX_NAME_LENGTH + 2;
constexpr size_t MAX_NEGATED_GROUP = 127;   // of a "-(...)" group; a longer one is a Term error
constexpr int MAX_FOLD_VALUES = 15;       // a 16th value ends the fold with a Term error
constexpr int MAX_EXPRESSION_DEPTH = 256; // nested evaluations; a deeper one is a Parenthesis error

struct term_entry {
    int32_t level;   // parenthesis depth of the entry
    int32_t value;   // the value, or the operator index of an operator entry
};

// Positions in operators are the operator indexes, and index op_table.
static constexpr char operators[] = "+-*<>|&/%^";

static int expression_depth;      // parse_string calls active
static bool operator_fault;       // a division of the current fold had no valid result

static int32_t f_add(int32_t left, int32_t right)
{
    return (int32_t)((uint32_t)left + (uint32_t)right);
}

static int32_t f_sub(int32_t left, int32_t right)
{
    return (int32_t)((uint32_t)left - (uint32_t)right);
}

static int32_t f_mult(int32_t left, int32_t right)
{
    return (int32_t)((uint32_t)left * (uint32_t)right);
}

static int32_t f_shl(int32_t left, int32_t right)
{
    return (int32_t)((uint32_t)left << (right & 31));
}

static int32_t f_shr(int32_t left, int32_t right)
{
    return left >> (right & 31);
}

static int32_t f_or(int32_t left, int32_t right)
{
    return left | right;
}

static int32_t f_and(int32_t left, int32_t right)
{
    return left & right;
}

static int32_t f_div(int32_t left, int32_t right)
{
    if (right == 0 || (left == INT32_MIN && right == -1)) {
        operator_fault = true;
        return 0;
    }
    return left / right;
}

// The remainder by -1 is 0 for every left value, INT32_MIN included.
static int32_t f_mod(int32_t left, int32_t right)
{
    if (right == 0) {
        operator_fault = true;
        return 0;
    }
    if (right == -1)
        return 0;
    return left % right;
}

static int32_t f_xor(int32_t left, int32_t right)
{
    return left ^ right;
}

static int32_t (*const op_table[])(int32_t left, int32_t right) = {
    f_add, f_sub, f_mult, f_shl, f_shr, f_or, f_and, f_div, f_mod, f_xor,
};

// The length of a character constant of an operator character or a parenthesis at text
// ('+', '\(' or "+"), which stays one term; 0 when there is none.
static size_t char_constant_length(const char *text)
{
    if (text[0] != '\'' && text[0] != '"')
        return 0;
    size_t c = text[0] == '\'' && text[1] == '\\' ? 2 : 1;
    if (text[c] == '\0' || text[c + 1] != text[0])
        return 0;
    if (text[c] != '(' && text[c] != ')' && !strchr(operators, text[c]))
        return 0;
    return c + 2;
}

// What separate_terms knows while it walks the text.
struct splitter {
    const char *text;      // the expression
    const char *shown;     // what "Oh no operator error!" prints
    size_t i;              // the character being handled
    term_entry *list;      // the term list being filled
    int n;                 // the value entry being filled
    int depth;             // parenthesis depth at i
    int term_depth;        // depth at which the term started
    bool ended;            // the end marker is written
    std::string term;      // text of the term being collected
};

static int append_term(splitter &s, const char *text, size_t count)
{
    if (s.term.size() + count > MAX_TERM_LENGTH)
        return PE_TERM;
    s.term.append(text, count);
    return 0;
}

static void start_term(splitter &s)
{
    s.term_depth = s.depth;
    s.list[s.n].level = s.depth;
}

// Writes the four entries after the last value that make every fold return.
static void end_list(splitter &s)
{
    for (int k = 1; k <= 4; k++)
        s.list[s.n + k] = term_entry{-1 - k, 0};
    s.ended = true;
}

// Follows the value entry with an operator entry and moves on to the next value entry.
static int add_operator(splitter &s, int op)
{
    if (s.n + 2 + 4 >= TERM_LIST_SIZE)
        return PE_TERM;
    s.list[s.n + 1] = term_entry{s.depth, op};
    s.n += 2;
    s.term.clear();
    return 0;
}

static int convert_term(splitter &s)
{
    return parse_expr(&s.term[0], (int)s.term.size(), &s.list[s.n].value);
}

static size_t skip_blanks(const char *text, size_t i)
{
    while (text[i] == ' ' || text[i] == '\t')
        i++;
    return i;
}

// The term "-(...)": the group from the '(' at g is evaluated on its own and negated.
static int negated_group(splitter &s, size_t g)
{
    std::string group;
    int level = 0;
    size_t k = g;
    while (s.text[k] != '\0') {
        size_t unit = char_constant_length(s.text + k);
        if (unit == 0) {
            unit = 1;
            level += s.text[k] == '(' ? 1 : s.text[k] == ')' ? -1 : 0;
        }
        group.append(s.text + k, unit);
        k += unit;
        if (level == 0)
            break;
    }
    if (group.size() > MAX_NEGATED_GROUP)
        return PE_TERM;
    s.list[s.n].level = s.depth;
    int32_t value = parse_string(group.c_str());
    if (current_parse_error > 0)
        return -1;
    s.list[s.n].value = (int32_t)(0u - (uint32_t)value);
    k = skip_blanks(s.text, k);
    if (s.text[k] == '\0') {
        end_list(s);
        s.i = k;
        return 0;
    }
    const char *op = strchr(operators, s.text[k]);
    if (!op)
        return PE_TERM;
    s.shown = s.text + k;
    s.i = k + 1;
    return add_operator(s, (int)(op - operators));
}

static int unary_minus(splitter &s)
{
    size_t next = skip_blanks(s.text, s.i + 1);
    if (s.text[next] == '(')
        return negated_group(s, next);
    if (s.text[next] == '\0')
        return PE_OPERATOR;
    start_term(s);
    if (s.text[next] == '-') {
        s.term = "--";
        s.i += 2;
    } else {
        s.term = "-";
        s.i++;
    }
    return 0;
}

// An operator character where a term should start.
static int operator_at_start(splitter &s, char c)
{
    switch (c) {
    case '%':
        start_term(s);
        s.term = "%";
        s.i++;
        return 0;
    case '<':
    case '>':
        s.i++;
        return 0;
    case '+':
        if (s.text[skip_blanks(s.text, s.i + 1)] == '+') {
            start_term(s);
            s.term = "+";
            s.i += 2;
        } else {
            s.i++;
        }
        return 0;
    case '-':
        return unary_minus(s);
    default:
        printf("Oh no operator error! %s\n", s.shown);
        return PE_OPERATOR;
    }
}

// A '(' opened after the term started, as in NAME(arg,...): the argument list is copied
// unchanged up to the ')' that closes it, with only one '(' put back in front.
static int argument_list(splitter &s)
{
    if (append_term(s, "(", 1) != 0)
        return PE_TERM;
    while (s.text[s.i] != '\0') {
        size_t unit = char_constant_length(s.text + s.i);
        if (unit == 0) {
            unit = 1;
            s.depth += s.text[s.i] == '(' ? 1 : s.text[s.i] == ')' ? -1 : 0;
        }
        if (append_term(s, s.text + s.i, unit) != 0)
            return PE_TERM;
        s.i += unit;
        if (s.depth == s.term_depth)
            return 0;
    }
    return PE_PARENTHESIS;
}

// Only a prefix of '-' and '~' may stand before a character constant of its own.
static bool only_prefix(const std::string &term)
{
    return term.find_first_not_of("-~") == std::string::npos;
}

// Any character that is neither a parenthesis nor an operator.
static int term_char(splitter &s, char c)
{
    bool blank = c == ' ' || c == '\t';
    if (s.term.empty())
        start_term(s);
    if (s.depth < s.term_depth) {
        if (!blank)
            return PE_PARENTHESIS;
        s.i++;
        return 0;
    }
    if (s.depth > s.term_depth)
        return argument_list(s);
    size_t unit = only_prefix(s.term) ? char_constant_length(s.text + s.i) : 0;
    if (unit == 0)
        unit = blank ? 0 : 1;
    int code = append_term(s, s.text + s.i, unit);
    s.i += unit == 0 ? 1 : unit;
    return code;
}

// Handles the character at s.i by the first rule that fits it, moving s.i past what it used.
static int split_char(splitter &s)
{
    char c = s.text[s.i];
    if (c == '(') {
        s.depth++;
        s.i++;
        return 0;
    }
    if (c == ')') {
        if (--s.depth < 0)
            return PE_PARENTHESIS;
        s.i++;
        return 0;
    }
    const char *op = strchr(operators, c);
    if (!op)
        return term_char(s, c);
    if (s.term.empty())
        return operator_at_start(s, c);
    int code = convert_term(s);
    if (code != 0)
        return code;
    s.i++;
    return add_operator(s, (int)(op - operators));
}

// Splits text into list, value entries at even positions and operators between them, ended by
// the end marker; returns 0 or an error code.
static int separate_terms(const char *text, term_entry *list)
{
    if (*text == '\0')
        return PE_OPERATOR;
    splitter s{text, text, 0, list, 0, 0, 0, false, std::string()};
    list[0].level = 0;
    while (s.text[s.i] != '\0' && !s.ended) {
        int code = split_char(s);
        if (code != 0)
            return code;
    }
    if (s.ended)
        return 0;
    if (s.term.empty())
        return PE_OPERATOR;
    int code = convert_term(s);
    if (code != 0)
        return code;
    end_list(s);
    return 0;
}

// Where the fold of one term list stands, on parse_string's stack. The fold only applies
// operators to values the split has worked out: it must not evaluate anything itself, since a
// nested parse_string would fold a list of its own.
struct fold {
    const term_entry *list;   // the split expression
    int i;                    // the value entry the fold is at
    int nested;               // eval_level calls active
};

// Folds the list from f.i onward while the values stand deeper than level; a value inside a
// parenthesis opened after its operator is folded by a call of its own first.
static int32_t eval_level(fold &f, int level)
{
    f.nested++;
    int32_t r = f.list[f.i].value;
    for (;;) {
        if (f.i > 2 * (MAX_FOLD_VALUES - 1)) {
            handle_parse_ec(PE_TERM, "parsed string");
            f.nested--;
            return r;
        }
        f.i += 2;
        int vd = f.list[f.i].level;
        int op = f.list[f.i - 1].value;
        int od = f.list[f.i - 1].level;
        if (vd > od) {
            r = op_table[op](r, eval_level(f, od));
        } else if (vd <= level) {
            if (--f.nested > 0)
                f.i -= 2;
            return r;
        } else {
            r = op_table[op](r, f.list[f.i].value);
        }
    }
}

// The operators, parentheses, blanks and quotes; every other character can stand in a term
// without the splitter having to look at it.
static constexpr character_set unplain = make_character_set(operators, "() \t'\"");

static bool plain_char(char c)
{
    return !unplain.marked[(unsigned char)c];
}

// Most operands are one term without blanks, parentheses, quotes or operators: such a text is
// converted without being split. 0 when text is not such a term; else code is parse_expr's.
static int single_term(const char *text, int32_t *value, int *code)
{
    size_t length = 0;
    for (; text[length] != '\0'; length++) {
        if (length >= MAX_TERM_LENGTH || !plain_char(text[length]))
            return 0;
    }
    *code = parse_expr(text, (int)length, value);
    return 1;
}

int32_t parse_string(const char *text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    if (expression_depth >= MAX_EXPRESSION_DEPTH) {
        handle_parse_ec(PE_PARENTHESIS, text);
        return -1;
    }
    expression_depth++;
    int32_t value = -1;
    int code = 0;
    if (single_term(text, &value, &code)) {
        if (code != 0) {
            handle_parse_ec(code, text);
            value = -1;
        }
        expression_depth--;
        return value;
    }
    term_entry list[TERM_LIST_SIZE];
    code = separate_terms(text, list);
    if (code == 0) {
        operator_fault = false;
        fold f{list, 0, 0};
        value = eval_level(f, -1);
        if (operator_fault) {
            handle_parse_ec(PE_OPERATOR, text);
            value = -1;
        }
    } else {
        handle_parse_ec(code, text);
    }
    expression_depth--;
    return value;
}
