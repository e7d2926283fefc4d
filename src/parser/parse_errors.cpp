#include "assembler.h"
// PLACEHOLDER: replaced by the error queue
std::vector<parse_error_entry> parse_errors; int current_parse_error;
void post_parse_error(const char *, const char *) {}
void handle_parse_ec(int, const char *) {}
int flush_parse_errors() { return 0; }
int show_parse_errors() { return 0; }
