#include "assembler.h"

// Binds the arguments, one by one, to the parameters of the define at position; arguments
// beyond the last parameter rebind that parameter, parameters without an argument keep
// whatever define of their name there was. The copy of the parameter list is paid for out of
// the line's budget.
static void bind_arguments(int position, char *arguments)
{
    if (define_array[position].params.empty())
        return;
    if (charge_line_work(define_array[position].params.size()))
        return;
    std::string params = define_array[position].params;
    char *param_text = &params[0];
    std::string param, argument;
    for (;;) {
        char *argument_start = next_char(arguments);
        if (!argument_start)
            return;
        char *param_start = next_char(param_text);
        if (param_start)
            param_text = get_level_word(param_start, param, ',');
        arguments = get_level_word(argument_start, argument, ',');
        std::string name = param;
        pack_name(&name[0]);
        fit_string(name);
        if (name.empty())
            continue;
        insert_define(&name[0], &argument[0]);
    }
}

static int has_arguments(char *arguments)
{
    char *first = next_char(arguments);
    return first && *first != ')';
}

// Runs the '#' lines at the start of the contents and evaluates the first other line; 0 when
// there is none or it is empty.
static int32_t expand_expression(const std::string &contents)
{
    if (line_expansion(contents.c_str(), 1) != 0)
        return -1;
    int32_t value = 0;
    std::string line;
    while (get_line(current_file, line)) {
        char *first = next_char(&line[0]);
        if (first && *first == '#') {
            // what these lines emit is listed but kept out of the image
            enter_expression_mode();
            do_assemble_line(&line[0]);
            leave_expression_mode();
            if (run_stopped())
                break;
            continue;
        }
        if (first)
            value = parse_string(line.c_str());
        break;
    }
    line_expansion(nullptr, 0);
    return value;
}

// Cuts a double-quoted name out of text: from after the opening quote to the closing one or
// the end. Returns 0, with all of text as the name, when text does not begin with a quote;
// close is the closing quote's position in text, or npos.
static int unquote(const std::string &text, std::string &name, size_t &close)
{
    size_t open = text.find_first_not_of(" \t");
    close = std::string::npos;
    if (open == std::string::npos || text[open] != '"') {
        name = text;
        return 0;
    }
    close = text.find('"', open + 1);
    name = text.substr(open + 1, close == std::string::npos ? close : close - open - 1);
    return 1;
}

// The file GETC reads: the argument without blanks, or the contents of the define it names,
// without their double quotes. A quoted name from a define keeps its blanks (there is no other
// way to name such a file), and the define's stored contents are cut at its closing quote.
static std::string getc_file_name(const std::string &argument)
{
    std::string name = argument;
    squeeze_blanks(&name[0]);
    fit_string(name);
    std::string lookup = name;
    int position = search_defines(&lookup[0]);
    std::string file;
    size_t close;
    if (position < 0) {
        unquote(name, file, close);
        return file;
    }
    const std::string &contents = define_array[position].contents;
    if (!unquote(contents, file, close)) {
        squeeze_blanks(&file[0]);
        fit_string(file);
    }
    else if (close != std::string::npos)
        cut_define(position, close);
    return file;
}

// The files GETC has opened in this pass, by name: a file is opened once, not per evaluation.
static std::map<std::string, FILE *> getc_files;

void close_getc_files()
{
    for (auto &named : getc_files)
        fclose(named.second);
    getc_files.clear();
}

// The open file of the name, or null when it cannot be opened, or is no regular file (a FIFO
// would wait for a writer), which sets special to 1, or one of the run's outputs (-1).
static FILE *getc_file(const std::string &name, int &special)
{
    auto known = getc_files.find(name);
    special = 0;
    if (known != getc_files.end())
        return known->second;
    special = is_special_file(name.c_str());
    if (special)
        return nullptr;
    FILE *file = fopen(name.c_str(), "r");
    if (file && is_written_file(file)) {
        fclose(file);
        special = -1;
        return nullptr;
    }
    if (file)
        getc_files[name] = file;
    return file;
}

// GETC(file, offset): the byte of the file at offset, or -1 when there is none or the file
// could not be read.
static int32_t do_getc(char *arguments)
{
    std::string argument, offset_text;
    char *rest = get_level_word(next_char(arguments), argument, ',');
    std::string name = getc_file_name(argument);
    if (rest)
        get_level_word(next_char(rest), offset_text, ',');
    int32_t offset = next_char(&offset_text[0]) ? parse_string(offset_text.c_str()) : 0;
    int special;
    FILE *file = getc_file(name, special);
    if (special) {
        post_error(special > 0 ? "Failed to open file %s for GETC: it is not a regular file."
                               : "Failed to open file %s for GETC: it is an output file of this run.",
                   name.c_str());
        return -1;
    }
    if (!file) {
        post_error("Failed to open file %s for GETC", name.c_str());
        return -1;
    }
    if (current_parse_error > 0) {
        // pass 1 cannot know labels further down yet, and reports no expression errors
        if (pass_one) {
            flush_parse_errors();
            return -1;
        }
        show_parse_errors();
        post_error("Failed to open file %s for GETC", name.c_str());
        return -1;
    }
    int32_t value = -1;
    if (offset >= 0 && fseek(file, offset, SEEK_SET) == 0)
        value = fgetc(file);
    return value < 0 ? -1 : value;
}

// Expands contents as statements, or as the value stored at value. The contents are a copy,
// since the expansion may change the define table. The leading blank keeps the first statement
// from being taken for a label.
static void expand(std::string contents, int32_t *value, int statement_mode)
{
    if (statement_mode) {
        assemble_line((" " + contents).c_str());
        return;
    }
    int32_t result = expand_expression(contents);
    if (value)
        *value = result;
}

// Expands the define or GETC that text names, with the arguments in parentheses after the name:
// as statements (statement_mode 1) or as the value stored at value. 9 when the name is neither.
int resolve_macro(char *text, int32_t *value, int statement_mode)
{
    std::string name;
    char *arguments = get_level_word(text, name, '(');
    pack_name(&name[0]);
    fit_string(name);
    std::string lookup = name;
    int position = search_defines(&lookup[0]);
    if (position < 0) {
        std::string upper = name;
        upcase(&upper[0]);
        if (upper != "GETC")
            return PE_LABEL;
        int32_t byte = do_getc(arguments);
        if (value && !statement_mode)
            *value = byte;
        return 0;
    }
    if (has_arguments(arguments)) {
        bind_arguments(position, arguments);
        lookup = name;
        position = search_defines(&lookup[0]);
        if (position < 0)
            return 0;
    }
    // a define that uses itself would expand until the stack runs out
    int refused = statement_mode ? expansion_refused(EXPAND_MACRO, name.c_str())
                                 : expansion_refused(EXPAND_MACRO_VALUE, text);
    if (refused == REFUSED_TO_REPORT)
        handle_parse_ec(PE_MACRO, text);
    if (refused) {
        if (value && !statement_mode)
            *value = -1;
        return 0;
    }
    expand(define_array[position].contents, value, statement_mode);
    return 0;
}
