#include "assembler.h"

#include <cstdarg>

int total_errors;

// Reports a problem on the console, naming the file and the line, and in pass 2 also in the
// listing, where the interrupted listing line then starts again with its prefix.
static void report_error(int32_t line, const char *format, va_list args)
{
    va_list listed;
    va_copy(listed, args);
    printf("%s line %d: ", current_file_name.c_str(), (int)line);
    vprintf(format, args);
    putchar('\n');
    list_error(line, format, listed);
    va_end(listed);
    total_errors++;
}

// A problem of the current statement.
void post_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report_error(statement_line(), format, args);
    va_end(args);
}

void post_error_at(int32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report_error(line, format, args);
    va_end(args);
}

// A console line of its own, without file and line, for problems outside any source line.
void post_console_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    total_errors++;
}
