#include "assembler.h"
// PLACEHOLDER: replaced by the preprocessor
std::string last_define;
void handle_preop(FILE *, char *, char *) {}
