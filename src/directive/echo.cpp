#include "assembler.h"
// PLACEHOLDER: replaced by .ECHO
void do_echo(FILE *, char *, int) {}
