#include "assembler.h"
// PLACEHOLDER: replaced by the instruction table
std::vector<instruction_entry> command_set; std::vector<mnemonic_entry> cmd_inf;
int total_commands; int total_mnemonics;
int add_instruction(char *) { return -1; }
int32_t conv_hex(const char *) { return 0; }
