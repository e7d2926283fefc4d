#include "assembler.h"

#include <cstdlib>

static int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// A complete character constant: a quote, one character or a backslash and one character, and
// the closing quote.
size_t char_constant_unit(const char *text)
{
    if (text[0] != '\'' || text[1] == '\0')
        return 0;
    size_t close = text[1] == '\\' ? 3 : 2;
    if (close == 3 && text[2] == '\0')
        return 0;
    return text[close] == '\'' ? close + 1 : 0;
}

// Upper-cases a-z outside double- and single-quoted stretches and character constants; a quote
// after a backslash toggles nothing.
char *upcase(char *text)
{
    if (!text)
        return nullptr;
    int in_double = 0, in_single = 0;
    size_t i = 0;
    // most text holds no quote at all: up to the first one, only letters change
    for (; text[i] && text[i] != '"' && text[i] != '\''; i++) {
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = (char)(text[i] - 'a' + 'A');
    }
    for (; text[i]; i++) {
        char c = text[i];
        char previous = i > 0 ? text[i - 1] : '\0';
        size_t unit = in_double || in_single ? 0 : char_constant_unit(text + i);
        if (unit > 0)
            i += unit - 1;
        else if (c >= 'a' && c <= 'z' && !in_double && !in_single)
            text[i] = (char)(c - 'a' + 'A');
        else if (c == '"' && previous != '\\')
            in_double = !in_double;   // even inside single quotes
        else if (c == '\'' && previous != '\\' && !in_double)
            in_single = !in_single;
    }
    return text;
}

// A '"' after a backslash toggles nothing; one at the line's start toggles, whatever is before.
const char *word_end(const char *start, const char *line)
{
    const char *p = start;
    int in_double = 0;
    for (; *p; p++) {
        if (is_blank(*p) && !in_double)
            break;
        if (*p == '"' && (p == line || p[-1] != '\\'))
            in_double = !in_double;
    }
    return p;
}

// Copies the first word of text into word; blanks inside double quotes belong to the word.
char *get_word(char *text, std::string &word)
{
    char *start = next_char(text);
    if (!start)
        return nullptr;
    char *end = word_end(start, text);
    word.assign(start, (size_t)(end - start));
    return end;
}

char *squeeze_blanks(char *text)
{
    if (!text)
        return nullptr;
    char *write = text;
    for (char *read = text; *read; read++) {
        if (!is_blank(*read))
            *write++ = *read;
    }
    *write = '\0';
    return text;
}

// Deletes every blank, quoted or not, then upper-cases what is outside quotes.
char *pack_string(char *text)
{
    return upcase(squeeze_blanks(text));
}

// The scan behind get_level_word: the position of the separator at parenthesis depth 0 outside
// quotes, or of the NUL when there is none; word, when given, receives the text before it.
// Characters after an unmatched ')' are dropped until a '(' brings the depth back to 0.
static size_t level_scan(const char *text, std::string *word, char separator)
{
    int depth = 0, in_double = 0, in_single = 0;
    size_t i = 0;
    while (text[i]) {
        char c = text[i];
        if (c == separator && depth == 0 && !in_double && !in_single)
            return i;
        size_t unit = in_double || in_single ? 0 : char_constant_unit(text + i);
        if (unit > 0) {
            if (word && depth >= 0)
                word->append(text + i, unit);
            i += unit;
            continue;
        }
        if ((in_double || in_single) && c == '\\') {
            size_t unit = text[i + 1] ? 2 : 1;   // the escaped character is not examined
            if (word)
                word->append(text + i, unit);
            i += unit;
            continue;
        }
        if (!in_double && !in_single) {
            if (c == '(')
                depth++;
            else if (c == ')')
                depth--;
        }
        i++;
        if (depth < 0)
            continue;
        if (c == '"')
            in_double = !in_double;
        else if (c == '\'' && !in_double)
            in_single = !in_single;
        if (word)
            word->push_back(c);
    }
    return i;
}

// Copies one argument of text into word: everything up to the separator at parenthesis depth 0
// outside quotes. Returns the text after that separator, or the NUL when the text ran out first.
char *get_level_word(char *text, std::string &word, char separator)
{
    if (!text)
        return nullptr;
    word.clear();
    size_t at = level_scan(text, &word, separator);
    return text[at] ? text + at + 1 : text + at;
}

bool has_level_separator(const char *text, char separator)
{
    return text[level_scan(text, nullptr, separator)] != '\0';
}

// A character as a signed byte, as the evaluator reads characters.
static int32_t signed_byte(char c)
{
    return (int8_t)(unsigned char)c;
}

int32_t escape_value(char c)
{
    switch (c) {
    case '"':
        return 34;
    case '#':
        return rand() & 0xFF;
    case '\'':
        return 39;
    case '0':
        return 0;
    case 'n':
    case 'N':
        return 10;
    case 'r':
    case 'R':
        return 13;
    case 't':
    case 'T':
        return 9;
    case '\\':
        return 92;
    default:
        return signed_byte(c);
    }
}


// The character a backslash escape stands for in a string: what the evaluator gives the
// character constant '\c', which loses a blank c when its blanks are squeezed out, leaving '\''.
static char string_escape(char c)
{
    return (char)(escape_value(c == ' ' || c == '\t' ? '\'' : c) & 0xFF);
}

// Turns a quoted string into its characters in place: the opening quote goes, the copy stops at
// the closing quote, and each backslash escape becomes the one character it stands for.
char *reduce_string(char *text)
{
    if (!text)
        return nullptr;
    char *read = text[0] == '"' ? text + 1 : text;
    char *write = text;
    while (*read && *read != '"') {
        if (*read == '\\' && read[1]) {
            *write++ = string_escape(read[1]);
            read += 2;
        } else {
            *write++ = *read++;   // a backslash at the very end stays as it is
        }
    }
    *write = '\0';
    return text;
}

uint32_t fnv_hash(uint32_t hash, const char *text, size_t length)
{
    for (size_t i = 0; i < length; i++)
        hash = fnv_step(hash, (unsigned char)text[i]);
    return hash;
}

void fit_string(std::string &text)
{
    text.resize(strlen(text.c_str()));
}

// A dot in a folder name ("lib.v2/x.z80") is no extension, and "x.tar.gz" has "tar.gz".
size_t extension_start(const std::string &name)
{
    size_t slash = name.find_last_of("/\\");
    size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    return dot == std::string::npos ? std::string::npos : dot + 1;
}
