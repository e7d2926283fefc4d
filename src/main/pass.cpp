#include "assembler.h"
// PLACEHOLDER: replaced by the pass driver
int32_t program_counter; int pass_one; FILE *output_file; FILE *tabFile; FILE *tabBackup;
int (*tfputc)(int, FILE *); int list_bytes; std::string current_extention;
int plain_fputc(int byte, FILE *output) { return fputc(byte, output); }
int tabfputc(int byte, FILE *output) { return fputc(byte, output); }
void tabinsert(const char *, ...) {}
void do_pass(FILE *, FILE *) {}
void assemble_file(const char *, FILE *) {}
