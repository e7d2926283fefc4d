#include "assembler.h"
// PLACEHOLDER: replaced by conditional assembly
void do_if(char *) {}
void do_ifdef(char *, int) {}
void do_else() {}
void do_comment() {}
void skip_until(const char *const *, int) {}
