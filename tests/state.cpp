#include "assembler.h"
#include "support.h"

// Each module's globals, back to what a fresh run starts with.
void reset_state()
{
    while (expansion_buf)
        line_expansion(nullptr, 0);
    reset_image();
    pass_one = 1;
    reset_listing();
    current_extention.clear();

    read_file("", nullptr);
    expansion_depth = 0;
    start_line_work();

    reset_errors();

    reset_table();

    command_cache.clear();
    cache_index = 0;
    reusables.clear();
    total_reusables = 0;

    label_array.clear();
    total_labels = 0;
    define_array.clear();
    define_index.clear();
    total_defines = 0;

    parse_errors.clear();
    current_parse_error = 0;

    reset_preop_pass();
}
