#include "assembler.h"
// PLACEHOLDER: replaced by the statement assembler
std::vector<int32_t> command_cache; int cache_index; std::vector<int32_t> reusables; int total_reusables;
void do_assemble_line(FILE *, char *) {}
void assemble_line(FILE *, const char *) {}
