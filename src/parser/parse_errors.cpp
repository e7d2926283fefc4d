#include "assembler.h"

#include <cassert>

std::vector<parse_error_entry> parse_errors;
int current_parse_error;

// The queue keeps every entry counted, up to its size.
[[maybe_unused]] static bool queue_consistent()
{
    size_t kept = current_parse_error < MAX_QUEUED_PARSE_ERRORS ? current_parse_error
                                                                : MAX_QUEUED_PARSE_ERRORS;
    return parse_errors.size() == kept;
}

// Class names in the order of parse_error_code, from PE_PARENTHESIS on.
static const char *const error_strings[] = {   // same order as parse_error_code
    "Parenthesis", "Operator", "Term", "Label", "Macro", "Character",
};
static_assert(sizeof error_strings / sizeof error_strings[0] == TOTAL_PE_CODES - PE_PARENTHESIS,
              "one name per code");

// Only the first MAX_QUEUED_PARSE_ERRORS entries are kept, each quoting at most
// MAX_QUOTED_TEXT characters of its text; the rest are only counted.
void post_parse_error(const char *message, const char *text)
{
    assert(queue_consistent());
    current_parse_error++;
    if (parse_errors.size() >= (size_t)MAX_QUEUED_PARSE_ERRORS)
        return;
    // only the quoted part is copied: the text may be a whole expansion
    size_t length = 0;
    while (text && length <= (size_t)MAX_QUOTED_TEXT && text[length] != '\0')
        length++;
    std::string quoted(text ? text : "", length);
    if (quoted.size() > (size_t)MAX_QUOTED_TEXT) {
        quoted.resize(MAX_QUOTED_TEXT);
        quoted += "...";
    }
    parse_errors.push_back(parse_error_entry{statement_line(), message ? message : "", quoted});
}

void handle_parse_ec(int code, const char *text)
{
    if (code < PE_PARENTHESIS || code >= TOTAL_PE_CODES)
        return;
    std::string message = error_strings[code - PE_PARENTHESIS];
    message += " error in %s";
    post_parse_error(message.c_str(), text);
}

int flush_parse_errors()
{
    assert(queue_consistent());
    if (current_parse_error == 0)
        return 0;
    parse_errors.clear();
    current_parse_error = 0;
    return 1;
}

// Reports the queued expression errors under the lines they came from, then how many more
// were counted beyond the kept ones, and empties the queue.
int show_parse_errors()
{
    if (current_parse_error == 0)
        return 0;
    for (const parse_error_entry &e : parse_errors)
        post_error_at(e.line, e.message.c_str(), e.text.c_str());
    // the count is reported under the line of the last error kept
    int more = current_parse_error - (int)parse_errors.size();
    if (more > 0)
        post_error_at(parse_errors.back().line, "%d more expression errors.", more);
    flush_parse_errors();
    return 1;
}
