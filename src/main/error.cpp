#include "assembler.h"
// PLACEHOLDER: replaced by error reporting
int total_errors;
void post_error(const char *, ...) {}
void post_console_error(const char *, ...) {}
