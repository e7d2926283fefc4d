#include "assembler.h"

#include <cstdlib>

// The value of one term of an expression: numbers in their notations, character constants, the
// program counter, reusable-label references, labels, defines and GETC.

static int32_t signed_byte(char c)
{
    return (int8_t)(unsigned char)c;
}

// A term that starts with a single quote.
static int char_constant(const char *term, int length, int32_t *value)
{
    if (term[1] == '\\') {
        *value = escape_value(term[2]);
        return 0;
    }
    if (term[1] == '\'') {
        *value = 32;
        return 0;
    }
    if (length < 2)
        return PE_CHARACTER;
    const char *after = term + 2;
    while (*after == ' ' || *after == '\t')
        after++;
    if (*after == '\0')
        return PE_CHARACTER;
    *value = signed_byte(term[1]);
    return 0;
}

// The distance from the current statement of a reusable-label reference, or 0 with *found
// false when the term is none.
static int reusable_offset(const char *term, bool *found)
{
    static const struct { const char *term; int offset; } forms[] = {
        {"+", 0}, {"_", 0}, {"+_", 1}, {"__", 1}, {"-_", -1}, {"--_", -2},
    };
    *found = false;
    // every form is made of these characters, which few terms begin with
    if (term[0] != '+' && term[0] != '-' && term[0] != '_')
        return 0;
    for (const auto &f : forms) {
        if (strcmp(term, f.term) == 0) {
            *found = true;
            return f.offset;
        }
    }
    *found = false;
    return 0;
}

static int reusable_value(int offset, int32_t *value)
{
    long position = (long)total_reusables + offset;
    if (position < 0 || position >= (long)reusables.size()) {
        *value = -1;
        return PE_LABEL;
    }
    *value = reusables[position];
    return 0;
}

// The value of each character as a digit, 16 for one that is no digit in any notation.
struct digit_table {
    uint8_t value[256];   // indexed by the character's byte
};

static constexpr digit_table make_digit_table()
{
    digit_table table{};
    for (int c = 0; c < 256; c++)
        table.value[c] = 16;
    for (int c = '0'; c <= '9'; c++)
        table.value[c] = (uint8_t)(c - '0');
    for (int c = 'A'; c <= 'F'; c++) {
        table.value[c] = (uint8_t)(c - 'A' + 10);
        table.value[c - 'A' + 'a'] = (uint8_t)(c - 'A' + 10);
    }
    return table;
}

static constexpr digit_table digits = make_digit_table();

static bool is_decimal(char c)
{
    return c >= '0' && c <= '9';
}

// The count digits at text in radix 2, 10 or 16, the value wrapping as conv_hex's does; a Term
// error when there are none or one is no digit of the radix, and then value is left alone.
static int digits_value(const char *text, int count, uint32_t radix, int32_t *value)
{
    if (count <= 0)
        return PE_TERM;
    uint32_t result = 0;
    for (int i = 0; i < count; i++) {
        uint32_t digit = digits.value[(unsigned char)text[i]];
        if (digit >= radix)
            return PE_TERM;
        result = result * radix + digit;
    }
    *value = (int32_t)result;
    return 0;
}

static int conv_dec(const char *text, int count, int32_t *value)
{
    return digits_value(text, count, 10, value);
}

static int conv_binary(const char *text, int count, int32_t *value)
{
    return digits_value(text, count, 2, value);
}

static int hex_value(const char *text, int count, int32_t *value)
{
    return digits_value(text, count, 16, value);
}

// A term that starts with a digit: hexadecimal after 0x or with an H suffix, binary with B, else
// decimal, with or without a D suffix. A character that is no digit of its notation makes the
// term a Term error.
static int number_value(const char *term, int length, int32_t *value)
{
    if (term[0] == '0' && (term[1] == 'x' || term[1] == 'X'))
        return hex_value(term + 2, length - 2, value);
    switch (term[length - 1]) {
    case 'H':
    case 'h':
        return hex_value(term, length - 1, value);
    case 'B':
    case 'b':
        return conv_binary(term, length - 1, value);
    case 'D':
    case 'd':
        return conv_dec(term, length - 1, value);
    default:
        return conv_dec(term, length, value);
    }
}

// The value of the label named term; 0 when there is none.
static int label_value(const char *term, int length, int32_t *value)
{
    // the lookup folds the name in place: a copy, on the stack for the lengths names have
    char name[128];
    std::string long_name;
    char *label = name;
    if ((size_t)length < sizeof name) {
        memcpy(name, term, (size_t)length + 1);
    } else {
        long_name.assign(term, (size_t)length);
        label = &long_name[0];
    }
    int position = search_labels(label);
    if (position < 0)
        return 0;
    *value = label_array[position].value;
    return 1;
}

// A label, else a define or GETC.
static int name_value(const char *term, int length, int32_t *value)
{
    if (label_value(term, length, value))
        return 0;
    // a GETC that cannot read its file may leave the slot alone
    *value = -1;
    // the expansion may change its text; the term keeps its case for GETC's file name
    std::string text(term, (size_t)length);
    return resolve_macro(&text[0], value, 0);
}

// Converts one value term of length characters; returns an error code.
int parse_expr(const char *term, int length, int32_t *value)
{
    bool reusable;
    int offset = reusable_offset(term, &reusable);
    if (reusable) {
        // "_" and "__" are names as well: a label defined with such a name is that label
        if (term[0] == '_' && label_value(term, length, value))
            return 0;
        return reusable_value(offset, value);
    }
    switch (term[0]) {
    case '\'':
        return char_constant(term, length, value);
    case '"':
        *value = signed_byte(term[1]);
        return 0;
    case '$':
        if (length > 1)
            return hex_value(term + 1, length - 1, value);
        *value = program_counter;
        return 0;
    case '%':
        return conv_binary(term + 1, length - 1, value);
    case '-':
    case '~': {
        if (length == 1)
            return PE_OPERATOR;
        int32_t rest;
        int code = parse_expr(term + 1, length - 1, &rest);
        if (code != 0)
            return code;
        *value = term[0] == '-' ? (int32_t)(0u - (uint32_t)rest) : ~rest;
        return 0;
    }
    }
    if (is_decimal(term[0]))
        return number_value(term, length, value);
    return name_value(term, length, value);
}
