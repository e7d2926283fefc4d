#include "assembler.h"

#include <cstdarg>

int total_errors;

// Reports a problem on the console, naming the file and the line of the statement, and in pass 2
// also in the listing, where the interrupted listing line then starts again with its prefix.
void post_error(const char *format, ...)
{
    int32_t line = statement_line();
    va_list args;
    va_start(args, format);
    printf("%s line %d: ", current_file_name.c_str(), (int)line);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    va_start(args, format);
    list_error(line, format, args);
    va_end(args);
    total_errors++;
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
