#include "assembler.h"
#include "support.h"

// Each module's globals, back to what a fresh run starts with.
void reset_state()
{
    while (expansion_buf)
        line_expansion(nullptr, 0);
    program_counter = 0;
    pass_one = 1;
    output_file = nullptr;
    reset_listing();
    current_extention.clear();

    ingetc = file_ingetc;
    expansion_depth = 0;
    linebuf.clear();
    cchar = 0;
    line_number = 0;
    current_file = nullptr;
    current_file_name.clear();
    start_line_work();

    total_errors = 0;

    command_set.clear();
    cmd_inf.clear();
    total_commands = 0;
    total_mnemonics = 0;

    command_cache.clear();
    cache_index = 0;
    reusables.clear();
    total_reusables = 0;

    label_array.clear();
    label_index.clear();
    total_labels = 0;
    define_array.clear();
    define_index.clear();
    total_defines = 0;

    parse_errors.clear();
    current_parse_error = 0;

    last_define.clear();
}
