#include "assembler.h"

// The file an .ECHO into a file hands to the nested .ECHO of a define item, so that the contents'
// items are appended to it under exactly the same name; null at every other time.
static const std::string *inherited_file;

// Reads the target clause at the start of text ("> name" truncates, ">> name" appends) and
// leaves text at the items after it. The name is used as written, letter case included, or,
// when it names a define, taken from the define's contents. 0 with a message when no name.
static int read_target(char *&text, std::string &name, const char *&mode)
{
    text++;
    mode = "w";
    if (*text == '>') {
        text++;
        mode = "a";
    }
    std::string word;
    char *after = get_word(text, word);
    if (!after) {
        post_error("No filename given for echo target.");
        return 0;
    }
    text = next_char(after);
    reduce_string(&word[0]);
    fit_string(word);
    std::string key = word;
    int define = search_defines(&key[0]);
    if (define < 0) {
        name = word;
    } else {
        std::string contents = define_array[define].contents;
        char *first = next_char(&contents[0]);
        name = first ? reduce_string(first) : "";
        if (name.empty()) {
            post_error("Define %s holds no filename for echo target.", key.c_str());
            return 0;
        }
    }
    if (name.empty()) {
        post_error("No filename given for echo target.");
        return 0;
    }
    return 1;
}

// Closes an echo file, reporting a write that failed; 1 when one did.
static int close_echo_file(FILE *target, const std::string &name)
{
    int failed = ferror(target);
    if (fclose(target) == 0 && !failed)
        return 0;
    post_error("Failed to write %s.", name.c_str());
    return 1;
}

// A define item: its contents go one level deeper, paid for out of the line's budget. A file
// is closed around the nested run, which appends to it, and opened again to go on; target is
// null when that fails. Returns 1 when the statement must stop.
static int echo_define(FILE *&target, const std::string *file, int define)
{
    if (charge_line_work(define_array[define].contents.size()))
        return 1;
    std::string contents = define_array[define].contents;
    char *items = next_char(&contents[0]);
    if (!file)
        return do_directive(DIR_ECHO, items);
    FILE *open = target;
    target = nullptr;
    if (close_echo_file(open, *file))
        return 1;
    inherited_file = file;
    int stop = do_directive(DIR_ECHO, items);
    inherited_file = nullptr;
    if (stop)
        return 1;
    target = fopen(file->c_str(), "a");
    if (!target) {
        post_error("Failed to open file \"%s\" for echo", file->c_str());
        return 1;
    }
    return 0;
}

// Writes the items of text to target (file null for the console, which is written in pass 2
// only): strings as they stand, expressions in decimal, or "(error)" once the line has an
// expression error. Returns 1 when the statement must stop.
static int echo_items(FILE *&target, const std::string *file, char *text)
{
    int write = file || !pass_one;
    char *rest = text;
    while ((rest = next_char(rest)) != nullptr) {
        std::string item;
        rest = get_item(rest, item);
        if (item[0] == '"') {
            check_string_closed(item);
            reduce_string(&item[0]);
            if (write)
                fputs(item.c_str(), target);
            continue;
        }
        int define = item_define(item);
        if (define >= 0) {
            if (echo_define(target, file, define))
                return 1;
            continue;
        }
        int32_t value = parse_string(item.c_str());
        if (run_stopped())
            return 1;   // a .ERROR in the item's evaluation: nothing more is written
        if (!write)
            continue;
        if (current_parse_error != 0)
            fputs("(error)", target);
        else
            fprintf(target, "%d", value);
    }
    return 0;
}

// Opens the file in mode and writes the items into it. A nested run for a define item fails
// with stop_on_failure 1, so that the outer list does not go on without its file.
static int echo_to_file(const std::string &name, const char *mode, char *text,
                        int stop_on_failure)
{
    FILE *target = fopen(name.c_str(), mode);
    if (!target) {
        post_error("Failed to open file \"%s\" for echo", name.c_str());
        return stop_on_failure;
    }
    int stop = echo_items(target, &name, text);
    if (target && close_echo_file(target, name))
        return stop_on_failure || stop;
    return stop;
}

// .ECHO with its argument text (null when none), level being the directive nesting it runs
// at: only the outermost console echo ends its output with a line break. Returns 1 when the
// statement must stop.
int do_echo(char *text, int level)
{
    const std::string *given = inherited_file;
    inherited_file = nullptr;
    if (given)
        return echo_to_file(*given, "a", text, 1);
    if (text && text[0] == '>') {
        std::string name;
        const char *mode;
        if (!read_target(text, name, mode))
            return 0;
        return echo_to_file(name, mode, text, 0);
    }
    FILE *target = stdout;
    int stop = echo_items(target, nullptr, text);
    if (!pass_one && level == 1 && !run_stopped())
        fputc('\n', stdout);
    return stop;
}
