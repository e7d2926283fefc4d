#include "assembler.h"
// PLACEHOLDER: replaced by macro expansion
int resolve_macro(FILE *, char *, int32_t *, int) { return 9; }
