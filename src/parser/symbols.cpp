#include "assembler.h"
// PLACEHOLDER: replaced by the symbol tables
std::vector<label_entry> label_array; std::map<std::string, int, label_order> label_index;
int total_labels; std::vector<define_entry> define_array; int total_defines;
int do_search_names(int *, const char *) { return 0; }
int search_labels(char *) { return -1; }
void insert_label(const char *, int32_t) {}
int search_defines(char *) { return -1; }
int insert_define(char *, char *) { return 0; }
void remove_define(int) {}
void reset_defines() {}
