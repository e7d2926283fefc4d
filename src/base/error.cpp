#include "assembler.h"

#include <cstdarg>
#include <set>

int total_errors;
int total_warnings;
int editor_messages;
int warnings_off;

static std::set<std::string> shown_messages;   // -E: every message line printed so far
static message_lister lister;            // the listing's part of a message, null without one
static int stopped;                      // .ERROR ended the run
static int stop_status;                  // with this exit status
static int shown_in_pass;                // messages of the pass shown, up to MAX_PASS_MESSAGES
static int hidden_in_pass;               // messages of the pass counted but not shown

void reset_errors()
{
    total_errors = 0;
    total_warnings = 0;
    stopped = 0;
    stop_status = 0;
    warnings_off = 0;
    set_editor_messages(0);
    begin_message_pass();
}

void begin_message_pass()
{
    shown_in_pass = 0;
    hidden_in_pass = 0;
}

void end_message_pass()
{
    if (hidden_in_pass > 0)
        fprintf(editor_messages ? stderr : stdout, "%d more messages not shown.\n", hidden_in_pass);
    begin_message_pass();
}

void set_warnings(int on)
{
    warnings_off = !on;
}

void set_editor_messages(int on)
{
    editor_messages = on;
    shown_messages.clear();
}

void set_message_lister(message_lister list)
{
    lister = list;
}

// The word a message's severity puts before its text under -E, and on the console (where an
// error has none).
static const char *const severity_words[] = {"error: ", "warning: "};   // same order as severity
static const char *const console_words[] = {"", "Warning: "};          // same order as severity
static_assert(sizeof severity_words / sizeof severity_words[0] == TOTAL_SEVERITIES,
              "one word per severity");
static_assert(sizeof console_words / sizeof console_words[0] == TOTAL_SEVERITIES,
              "one console word per severity");

// Under -E: "where" and "error: " (or "warning: ") before the text, on standard error, and a
// line printed once only, as both passes meet most problems; 1 when it is a new line, which is
// printed when there is room for it.
static int editor_message(const std::string &where, int severity, const char *format,
                          va_list args, int room)
{
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? (size_t)length : 0, '\0');
    vsnprintf(&text[0], text.size() + 1, format, args);
    std::string line = where + severity_words[severity] + text + "\n";
    if (!shown_messages.insert(line).second)
        return 0;
    if (room)
        fputs(line.c_str(), stderr);
    return 1;
}

// The one reporter: a message on the console, naming the file and the line, and in pass 2 also
// in the listing, where the interrupted listing line then starts again with its prefix; counted
// by its severity, and only errors decide the exit status. -W drops warnings altogether. Past
// MAX_PASS_MESSAGES in a pass a message is only counted.
static void report_message(int severity, int32_t line, const char *format, va_list args)
{
    if (stopped || (severity == SEVERITY_WARNING && warnings_off))
        return;
    if (severity == SEVERITY_ERROR)
        total_errors++;
    else
        total_warnings++;
    int room = shown_in_pass < MAX_PASS_MESSAGES;
    if (!room && !editor_messages) {
        hidden_in_pass++;
        return;
    }
    va_list listed;
    va_copy(listed, args);
    if (editor_messages) {
        int added = editor_message(current_file_name + ":" + std::to_string(line) + ": ",
                                   severity, format, args, room);
        shown_in_pass += added && room;
        hidden_in_pass += added && !room;
        if (!room) {
            va_end(listed);
            return;   // a line not shown is not listed either
        }
    } else {
        shown_in_pass++;
        printf("%s line %d: %s", current_file_name.c_str(), (int)line, console_words[severity]);
        vprintf(format, args);
        putchar('\n');
    }
    if (lister)
        lister(line, severity, format, listed);
    va_end(listed);
}

// A problem of the current statement.
void post_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report_message(SEVERITY_ERROR, statement_line(), format, args);
    va_end(args);
}

void post_error_at(int32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report_message(SEVERITY_ERROR, line, format, args);
    va_end(args);
}

void post_warning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report_message(SEVERITY_WARNING, statement_line(), format, args);
    va_end(args);
}

void post_warning_at(int32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report_message(SEVERITY_WARNING, line, format, args);
    va_end(args);
}

// A console line of its own, without file and line, for problems outside any source line.
void post_console_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    if (editor_messages) {
        editor_message("tolvas: ", SEVERITY_ERROR, format, args, 1);
    } else {
        vprintf(format, args);
        putchar('\n');
    }
    va_end(args);
    total_errors++;
}

void stop_run(int status)
{
    stopped = 1;
    stop_status = status;
}

int run_stopped()
{
    return stopped;
}

int exit_status()
{
    if (stopped)
        return stop_status;
    return total_errors > 0 ? 1 : 0;
}
