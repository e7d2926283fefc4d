#include "assembler.h"
// PLACEHOLDER: replaced by the command line and run
int main() { return 0; }
