#include "assembler.h"
#include "support.h"

// Each module's state, back to what a fresh run starts with, reset by its owner.
void reset_state()
{
    reset_reader();
    reset_image();
    reset_passes();
    reset_listing();
    reset_errors();
    reset_table();
    reset_statements();
    reset_symbols();
    flush_parse_errors();
    reset_preop_pass();
    set_include_folders({});
    reset_blocks();
    close_getc_files();
}
