#include "assembler.h"
// PLACEHOLDER: replaced by the evaluator
int32_t parse_string(const char *) { return 0; }
