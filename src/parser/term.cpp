#include "assembler.h"

#include <cstdlib>

// The value of one term of an expression: numbers in their notations, character constants, the
// program counter, reusable-label references, labels, defines and GETC.

static int32_t conv_dec(const char *text)
{
    uint32_t value = 0;
    for (; *text; text++)
        value = value * 10 + (uint32_t)((unsigned char)*text - '0');
    return (int32_t)value;
}

static int32_t conv_binary(const char *text)
{
    uint32_t value = 0;
    for (; *text; text++)
        value = value * 2 + (*text == '1' ? 1 : 0);
    return (int32_t)value;
}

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

static bool is_decimal(char c)
{
    return c >= '0' && c <= '9';
}

static bool is_binary(char c)
{
    return c == '0' || c == '1';
}

static bool is_hex(char c)
{
    return is_decimal(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// At least one character, and each a digit of the notation.
static bool only_digits(const char *text, bool (*is_digit)(char))
{
    if (*text == '\0')
        return false;
    for (; *text; text++) {
        if (!is_digit(*text))
            return false;
    }
    return true;
}

static int hex_value(const char *digits, int32_t *value)
{
    if (!only_digits(digits, is_hex))
        return PE_TERM;
    *value = conv_hex(digits);
    return 0;
}

static int binary_value(const char *digits, int32_t *value)
{
    if (!only_digits(digits, is_binary))
        return PE_TERM;
    *value = conv_binary(digits);
    return 0;
}

// A term that starts with a digit: hexadecimal after 0x or with an H suffix, binary with B, else
// decimal, with or without a D suffix. A character that is no digit of its notation makes the
// term a Term error.
static int number_value(char *term, int length, int32_t *value)
{
    if (term[0] == '0' && (term[1] == 'x' || term[1] == 'X'))
        return hex_value(term + 2, value);
    char last = term[length - 1];
    if (last == 'H' || last == 'h') {
        term[length - 1] = '\0';
        return hex_value(term, value);
    }
    if (last == 'B' || last == 'b') {
        term[length - 1] = '\0';
        return binary_value(term, value);
    }
    if (last == 'D' || last == 'd') {
        term[length - 1] = '\0';
        if (!only_digits(term, is_decimal))
            return PE_TERM;
        *value = conv_dec(term);
        return 0;
    }
    if (!only_digits(term, is_decimal))
        return PE_TERM;
    *value = conv_dec(term);
    return 0;
}

static int label_value(const char *term, int32_t *value)
{
    // a copy to upper-case: on the stack for the lengths terms have, else on the heap
    char name[128];
    std::string long_name;
    char *label = name;
    size_t length = strlen(term);
    if (length < sizeof name) {
        memcpy(name, term, length + 1);
    } else {
        long_name = term;
        label = &long_name[0];
    }
    int position = search_labels(label);
    if (position < 0)
        return 0;
    *value = label_array[position].value;
    return 1;
}

// A label, else a define or GETC.
static int name_value(char *term, int32_t *value)
{
    // labels are looked up in upper case; the term itself keeps its case for GETC's file name
    if (label_value(term, value))
        return 0;
    // a GETC that cannot read its file may leave the slot alone
    *value = -1;
    return resolve_macro(term, value, 0);
}

// Converts one value term of length characters, changed in place; returns an error code.
int parse_expr(char *term, int length, int32_t *value)
{
    bool reusable;
    int offset = reusable_offset(term, &reusable);
    if (reusable) {
        // "_" and "__" are names as well: a label defined with such a name is that label
        if (term[0] == '_' && label_value(term, value))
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
            return hex_value(term + 1, value);
        *value = program_counter;
        return 0;
    case '%':
        return binary_value(term + 1, value);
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
    return name_value(term, value);
}
