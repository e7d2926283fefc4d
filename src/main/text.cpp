/*
 * The pointer helpers return their argument unmoved with its text unmodified; string references
 * passed in keep their previous contents.
 */
#include "assembler.h"
// PLACEHOLDER: replaced by the text helpers
char *next_char(char *t) { return t; }
char *upcase(char *t) { return t; }
char *get_word(char *t, std::string &) { return t; }
char *pack_string(char *t) { return t; }
char *get_level_word(char *t, std::string &, char) { return t; }
char *reduce_string(char *t) { return t; }
void fit_string(std::string &) {}
