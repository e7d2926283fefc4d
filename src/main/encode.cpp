#include "assembler.h"
// PLACEHOLDER: replaced by the operand rules
void encode_instruction(FILE *, int, int, const std::vector<std::string> &, const char *) {}
