#include "assembler.h"
// PLACEHOLDER: replaced by the directives
int handle_directive(FILE *, char *, char *) { return 1; }
