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

// The operator index of each character, -1 for a character that is no operator; a table, as
// the splitter asks for every character.
struct operator_table {
    int8_t index[256];   // indexed by the character's byte
};

static constexpr operator_table make_operator_table()
{
    operator_table table{};
    for (int c = 0; c < 256; c++)
        table.index[c] = -1;
    for (int k = 0; operators[k] != '\0'; k++)
        table.index[(unsigned char)operators[k]] = (int8_t)k;
    return table;
}

static constexpr operator_table operator_of = make_operator_table();

static int operator_index(char c)
{
    return operator_of.index[(unsigned char)c];
}

// The operators, the characters of chars and the end of the text.
static constexpr character_set operators_and(const char *chars)
{
    character_set set = make_character_set(operators, chars);
    set.marked[0] = true;
    return set;
}

// The characters that end a run of plain ones: the operators, parentheses, blanks, quotes and
// the end of the text. Every other character can stand in a term without the splitter having to
// look at it.
static constexpr character_set unplain = operators_and("() \t'\"");

static bool plain_char(char c)
{
    return !unplain.marked[(unsigned char)c];
}

// The length of a character constant of an operator character or a parenthesis at text
// ('+', '\(' or "+"), which stays one term; 0 when there is none.
static size_t char_constant_length(const char *text)
{
    if (text[0] != '\'' && text[0] != '"')
        return 0;
    size_t c = text[0] == '\'' && text[1] == '\\' ? 2 : 1;
    if (text[c] == '\0' || text[c + 1] != text[0])
        return 0;
    if (text[c] != '(' && text[c] != ')' && operator_index(text[c]) < 0)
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
    size_t length;         // characters in term
    char term[MAX_TERM_LENGTH + 1];   // the term being collected; NUL-terminated to convert it
};

static int append_term(splitter &s, const char *text, size_t count)
{
    if (s.length + count > MAX_TERM_LENGTH)
        return PE_TERM;
    for (size_t k = 0; k < count; k++)
        s.term[s.length + k] = text[k];
    s.length += count;
    return 0;
}

// The term becomes the one or two characters of prefix ("-", "--", "%" or "+").
static void set_term(splitter &s, const char *prefix)
{
    s.length = 0;
    append_term(s, prefix, strlen(prefix));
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
    s.length = 0;
    return 0;
}

static int convert_term(splitter &s)
{
    s.term[s.length] = '\0';
    return parse_expr(s.term, (int)s.length, &s.list[s.n].value);
}

static size_t skip_blanks(const char *text, size_t i)
{
    while (text[i] == ' ' || text[i] == '\t')
        i++;
    return i;
}

// The end of the group "(...)" that starts at g: past the ')' that closes it, or the end of the
// text.
static size_t group_end(const char *text, size_t g)
{
    int level = 0;
    size_t k = g;
    while (text[k] != '\0') {
        size_t unit = char_constant_length(text + k);
        if (unit == 0) {
            unit = 1;
            level += text[k] == '(' ? 1 : text[k] == ')' ? -1 : 0;
        }
        k += unit;
        if (level == 0)
            break;
    }
    return k;
}

// The term "-(...)": the group from the '(' at g is evaluated on its own and negated.
static int negated_group(splitter &s, size_t g)
{
    size_t k = group_end(s.text, g);
    if (k - g > MAX_NEGATED_GROUP)
        return PE_TERM;
    char group[MAX_NEGATED_GROUP + 1];
    memcpy(group, s.text + g, k - g);
    group[k - g] = '\0';
    s.list[s.n].level = s.depth;
    int32_t value = parse_string(group);
    if (current_parse_error > 0)
        return -1;
    s.list[s.n].value = (int32_t)(0u - (uint32_t)value);
    k = skip_blanks(s.text, k);
    if (s.text[k] == '\0') {
        end_list(s);
        s.i = k;
        return 0;
    }
    int op = operator_index(s.text[k]);
    if (op < 0)
        return PE_TERM;
    s.shown = s.text + k;
    s.i = k + 1;
    return add_operator(s, op);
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
        set_term(s, "--");
        s.i += 2;
    } else {
        set_term(s, "-");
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
        set_term(s, "%");
        s.i++;
        return 0;
    case '<':
    case '>':
        s.i++;
        return 0;
    case '+':
        if (s.text[skip_blanks(s.text, s.i + 1)] == '+') {
            start_term(s);
            set_term(s, "+");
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
static bool only_prefix(const splitter &s)
{
    for (size_t k = 0; k < s.length; k++) {
        if (s.term[k] != '-' && s.term[k] != '~')
            return false;
    }
    return true;
}

// Any character that is neither a parenthesis nor an operator.
static int term_char(splitter &s, char c)
{
    bool blank = c == ' ' || c == '\t';
    if (s.length == 0)
        start_term(s);
    if (s.depth < s.term_depth) {
        if (!blank)
            return PE_PARENTHESIS;
        s.i++;
        return 0;
    }
    if (s.depth > s.term_depth)
        return argument_list(s);
    size_t unit = only_prefix(s) ? char_constant_length(s.text + s.i) : 0;
    if (unit == 0)
        unit = blank ? 0 : 1;
    int code = append_term(s, s.text + s.i, unit);
    s.i += unit == 0 ? 1 : unit;
    return code;
}

// Plain characters at s.i, as most of a term is: where the term started they go to it whole, as
// term_char would add them one by one.
static int plain_run(splitter &s)
{
    if (s.length == 0)
        start_term(s);
    if (s.depth != s.term_depth)
        return term_char(s, s.text[s.i]);
    size_t start = s.i;
    while (plain_char(s.text[s.i]))
        s.i++;
    return append_term(s, s.text + start, s.i - start);
}

// Handles the character at s.i by the first rule that fits it, moving s.i past what it used.
static int split_char(splitter &s)
{
    char c = s.text[s.i];
    if (plain_char(c))
        return plain_run(s);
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
    int op = operator_index(c);
    if (op < 0)
        return term_char(s, c);
    if (s.length == 0)
        return operator_at_start(s, c);
    int code = convert_term(s);
    if (code != 0)
        return code;
    s.i++;
    return add_operator(s, op);
}

// Splits text into list, value entries at even positions and operators between them, ended by
// the end marker; returns 0 or an error code.
static int separate_terms(const char *text, term_entry *list)
{
    if (*text == '\0')
        return PE_OPERATOR;
    splitter s;   // the term buffer is filled as the text is read
    s.text = text;
    s.shown = text;
    s.i = 0;
    s.list = list;
    s.n = 0;
    s.depth = 0;
    s.term_depth = 0;
    s.ended = false;
    s.length = 0;
    list[0].level = 0;
    while (s.text[s.i] != '\0' && !s.ended) {
        int code = split_char(s);
        if (code != 0)
            return code;
    }
    if (s.ended)
        return 0;
    if (s.length == 0)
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

// Where the splitter ends a term or changes its depth: the operators, parentheses, blanks and
// the end of the text. Without them a term is the whole text; a quote there is no constant of
// an operator or a parenthesis, so it is copied as it stands.
static constexpr character_set term_ends = operators_and("() \t");

// Most operands are one term without blanks, parentheses or operators: such a text is converted
// without being split. 0 when text is not such a term; else code is parse_expr's.
static int single_term(const char *text, int32_t *value, int *code)
{
    size_t length = 0;
    while (!term_ends.marked[(unsigned char)text[length]])
        length++;
    if (text[length] != '\0' || length > MAX_TERM_LENGTH)
        return 0;
    *code = parse_expr(text, (int)length, value);
    return 1;
}

// Where a term of a flat expression stands in its text.
struct flat_term {
    size_t start;    // first character, a kept prefix included
    size_t length;   // characters
};

// The terms and operators of an expression that the splitter would put at one depth throughout.
struct flat_expression {
    int count;                             // terms
    flat_term terms[MAX_FOLD_VALUES];      // in order
    int ops[MAX_FOLD_VALUES];              // ops[k] stands before terms[k], from k = 1
};

// flat-expression = "(" flat-terms ")" | flat-terms
// flat-terms = term { operator term }, at most MAX_FOLD_VALUES terms
// term = [ "+" | "<" | ">" | "-" | "%" ] plain { plain }
// The splitter drops a '+', '<' or '>' before a term and keeps '-' and '%' in it. Anything else
// (blanks, quotes, other parentheses, two operators in a row) is left to the splitter: 0.
static int scan_flat(const char *text, flat_expression &flat)
{
    bool wrapped = text[0] == '(';
    size_t i = wrapped ? 1 : 0;
    flat.count = 0;
    for (;;) {
        char c = text[i];
        if (c == '+' || c == '<' || c == '>')
            i++;
        size_t start = i;
        if (c == '-' || c == '%')
            i++;
        if (!plain_char(text[i]))
            return 0;
        while (plain_char(text[i]))
            i++;
        if (flat.count == MAX_FOLD_VALUES || i - start > MAX_TERM_LENGTH)
            return 0;
        flat.terms[flat.count++] = flat_term{start, i - start};
        c = text[i];
        if (c == '\0')
            return !wrapped;
        if (c == ')')
            return wrapped && text[i + 1] == '\0';
        int op = operator_index(c);
        if (op < 0 || flat.count == MAX_FOLD_VALUES)
            return 0;
        flat.ops[flat.count] = op;
        i++;
    }
}

// Converts the terms of a flat expression in order, as the splitter would, and folds them; 0
// when text is no flat expression, else code is the first term's error or the fold's.
static int flat_value(const char *text, int32_t *value, int *code)
{
    flat_expression flat;
    if (!scan_flat(text, flat))
        return 0;
    int32_t values[MAX_FOLD_VALUES] = {};   // each one written by its conversion
    char term[MAX_TERM_LENGTH + 1];
    for (int k = 0; k < flat.count; k++) {
        const flat_term &t = flat.terms[k];
        const char *converted = text + t.start;
        // a term that ends the text is converted where it stands, the others from a copy
        if (converted[t.length] != '\0') {
            memcpy(term, converted, t.length);
            term[t.length] = '\0';
            converted = term;
        }
        *code = parse_expr(converted, (int)t.length, &values[k]);
        if (*code != 0)
            return 1;
    }
    operator_fault = false;
    int32_t r = values[0];
    for (int k = 1; k < flat.count; k++)
        r = op_table[flat.ops[k]](r, values[k]);
    *code = operator_fault ? PE_OPERATOR : 0;
    *value = r;
    return 1;
}

// Splits and folds any other expression; returns 0 or an error code.
static int split_value(const char *text, int32_t *value)
{
    term_entry list[TERM_LIST_SIZE];
    int code = separate_terms(text, list);
    if (code != 0)
        return code;
    operator_fault = false;
    fold f{list, 0, 0};
    *value = eval_level(f, -1);
    return operator_fault ? PE_OPERATOR : 0;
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
    if (!single_term(text, &value, &code) && !flat_value(text, &value, &code))
        code = split_value(text, &value);
    if (code != 0) {
        handle_parse_ec(code, text);   // codes below 6 (a negated group's -1) queue nothing
        value = -1;
    }
    expression_depth--;
    return value;
}
