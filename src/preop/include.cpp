#include "assembler.h"
// PLACEHOLDER: replaced by file inclusion
void do_include(FILE *, char *) {}
