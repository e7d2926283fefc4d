#include "assembler.h"
// PLACEHOLDER: replaced by the line reader
int (*ingetc)(FILE *); expansion_node *expansion_buf; int expansion_depth; std::string linebuf;
size_t cchar; int32_t line_number; FILE *current_file; std::string current_file_name;
int file_ingetc(FILE *f) { return fgetc(f); }
int string_ingetc(FILE *) { return -1; }
int infeof(FILE *) { return 1; }
int get_line(FILE *, std::string &) { return 0; }
int line_expansion(const char *, int) { return 0; }
int32_t statement_line() { return line_number; }
