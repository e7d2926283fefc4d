#include "assembler.h"

std::string last_define;

// The command words after '#'; a word's position is its number in preop_number (same order).
static const char *const preops[] = {
    "DEFINE", "INCLUDE", "IF", "IFDEF", "IFNDEF", "ELSE", "ENDIF",
    "DEFCONT", "UNDEFINE", "COMMENT", "ENDCOMMENT", "MACRO", "ENDMACRO", "INCBIN",
};

// Command numbers: positions in preops (same order).
enum preop_number {
    PRE_DEFINE, PRE_INCLUDE, PRE_IF, PRE_IFDEF, PRE_IFNDEF, PRE_ELSE, PRE_ENDIF,
    PRE_DEFCONT, PRE_UNDEFINE, PRE_COMMENT, PRE_ENDCOMMENT, PRE_MACRO, PRE_ENDMACRO, PRE_INCBIN,
    TOTAL_PREOPS
};
static_assert(sizeof preops / sizeof preops[0] == TOTAL_PREOPS, "one name per command");

// Contents start one character after the name or the parameter list, so exactly one separating
// character is dropped; nothing but blanks there gives a single blank.
static std::string define_contents(const char *rest)
{
    if (!rest || rest[strspn(rest, " \t")] == '\0')
        return " ";
    return rest + 1;
}

// Makes or redefines the define that text names, with or without a parameter list; returns 0
// when nothing was defined.
static int do_define(const char *text, const char *command)
{
    if (!text) {
        post_error("No argument for directive %s.", command);
        return 0;
    }
    std::string line = text;
    char *start = &line[0];
    size_t end = strcspn(start, "( \t");
    std::string name, params, contents;
    int has_params = start[end] == '(';
    if (has_params) {
        char *list = get_level_word(start, name, '(');
        pack_name(&name[0]);
        fit_string(name);
        char *rest = get_level_word(list, params, ')');
        contents = define_contents(rest);
    } else {
        char *rest = get_word(start, name);
        contents = define_contents(rest);
    }
    if (name.empty()) {
        post_error("No argument for directive %s.", command);
        return 0;
    }
    int position = insert_define(&name[0], &contents[0]);
    if (position < 0)
        return 0;
    define_entry &entry = define_array[position];
    if (entry.name.size() > MAX_NAME_LENGTH)
        post_error("Define name %s is longer than %zu characters.", entry.name.c_str(),
                   MAX_NAME_LENGTH);
    last_define = entry.name;
    if (has_params)
        set_define_params(position, params);
    return 1;
}

// Appends text, unchanged, to the contents of the define the latest #DEFINE made, if that
// define still exists.
static void do_defcont(const char *text)
{
    if (!text || last_define.empty())
        return;
    std::string name = last_define;
    int position = search_defines(&name[0]);
    if (position < 0)
        return;
    append_define(position, text);
}

static void do_undefine(const char *text)
{
    if (!text) {
        post_error("No argument for directive undefine.");
        return;
    }
    std::string name = text;
    int position = search_defines(&name[0]);
    if (position < 0) {
        post_error("Macro \"%s\" was already undefined", text);
        return;
    }
    remove_define(position);
}

// Records the lines up to #ENDMACRO as the contents of the define that text names, one
// statement per line; the lines are listed but not assembled. A file that ends first is reported
// in pass 2.
static void do_macro(const char *text)
{
    int recording = do_define(text, "macro");
    int from_file = reading_file();
    block_listing block;
    open_block_listing(block);
    std::string line;
    while (get_line(current_file, line)) {
        int listed = block_line_listed(block);
        if (!next_char(&line[0]))
            continue;
        if (block_word(line) == "#ENDMACRO") {
            list_block_close(listed, line, 1);
            return;
        }
        if (listed)
            list_read_line(line);
        if (recording) {
            line += '\\';
            do_defcont(line.c_str());
        }
    }
    if (from_file && !pass_one) {
        list_block_left_open(block);
        post_error_at(block.origin, "Missing #ENDMACRO for the macro opened at line %d.",
                      (int)block.origin);
    }
}

static void do_preop(int number, char *text)
{
    switch (number) {
    case PRE_DEFINE:
        do_define(text, "define");
        break;
    case PRE_INCLUDE:
        do_include(text);
        break;
    case PRE_INCBIN:
        do_incbin(text);
        break;
    case PRE_IF:
        do_if(text);
        break;
    case PRE_IFDEF:
        do_ifdef(text, 1);
        break;
    case PRE_IFNDEF:
        do_ifdef(text, 0);
        break;
    case PRE_ELSE:
        do_else();
        break;
    case PRE_DEFCONT:
        do_defcont(text);
        break;
    case PRE_UNDEFINE:
        do_undefine(text);
        break;
    case PRE_COMMENT:
        do_comment();
        break;
    case PRE_MACRO:
        do_macro(text);
        break;
    case PRE_ENDIF:
        do_endif();
        break;
    case PRE_ENDCOMMENT:
    case PRE_ENDMACRO:
        break;   // they only end blocks that do_comment and do_macro read
    }
}

int find_preop(const char *name)
{
    std::string upper = name;
    upcase(&upper[0]);
    for (int number = 0; number < TOTAL_PREOPS; number++) {
        if (upper == preops[number])
            return number;
    }
    return -1;
}

// Runs the '#' command word (upper-cased in place) with the text after it, null when none. A
// word that names a directive instead is that directive, as sources mix the two prefixes.
void handle_preop(char *word, char *text)
{
    upcase(word);
    text = next_char(text);
    int number = find_preop(word + 1);
    if (number >= 0) {
        do_preop(number, text);
        return;
    }
    std::string statement = ".";
    statement += word + 1;
    if (text) {
        statement += ' ';
        statement += text;
    }
    if (handle_directive(&statement[0], &statement[0]) == 0)
        return;
    if (pass_one)
        post_error("Invalid pre-operation %s.", word);
}

void reset_preop_pass()
{
    last_define.clear();
}
