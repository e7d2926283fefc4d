// Shared types, limits, globals and operations of the table-driven Z80 assembler.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#define PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))

// The fuzz target is built with a WORK_DIVISOR of 256: the limits on the work of a line or a pass
// (expansion, define growth, included files) are that many times smaller there, so that an input
// that meets them takes milliseconds under the sanitizers, through the same code.
#ifndef WORK_DIVISOR
#define WORK_DIVISOR 1
#endif

// ---- base/text.cpp: word and quote routines ----
inline char *next_char(char *text)       // first non-blank, or null
{
    if (!text)
        return nullptr;
    while (*text == ' ' || *text == '\t')
        text++;
    return *text ? text : nullptr;
}
size_t char_constant_unit(const char *text);   // length of 'c' or '\c' at text, else 0
char *upcase(char *text);                // a-z outside quotes become upper case
// The end of the word from start of line: a blank outside double quotes, or the NUL.
const char *word_end(const char *start, const char *line);
inline char *word_end(char *start, const char *line)   // the same, for text that may change
{
    return start + (word_end((const char *)start, line) - start);
}
char *get_word(char *text, std::string &word);     // text after the word, or null if only blanks
char *squeeze_blanks(char *text);        // removes every blank, quoted or not
char *pack_string(char *text);           // squeeze_blanks, then upcase
char *get_level_word(char *text, std::string &word, char separator);   // past the separator
bool has_level_separator(const char *text, char separator);   // get_level_word would stop at one
char *reduce_string(char *text);         // quoted string to its characters, escapes evaluated
int32_t escape_value(char c);            // the value of the escape '\c' ('\#' a random byte)
void fit_string(std::string &text);      // cuts the string at its first NUL
// A set of byte values, for the scans that stop only at a few characters.
struct character_set {
    bool marked[256];                    // true for the members
};
// The characters of chars and of more, made at compile time.
constexpr character_set make_character_set(const char *chars, const char *more = "")
{
    character_set set{};
    for (; *chars; chars++)
        set.marked[(unsigned char)*chars] = true;
    for (; *more; more++)
        set.marked[(unsigned char)*more] = true;
    return set;
}
constexpr uint32_t FNV_START = 2166136261u;   // the FNV-1a hash of nothing
// The FNV-1a hash of hash's text followed by the byte: loops that hash while they read use it.
inline uint32_t fnv_step(uint32_t hash, unsigned char byte)
{
    return (hash ^ byte) * 16777619u;
}
// The FNV-1a hash of hash's text followed by length bytes of text: the tables' hashes.
uint32_t fnv_hash(uint32_t hash, const char *text, size_t length);
// Where a file name's extension starts: past the first '.' of its file-name part, the part after
// the last '/' or '\'; npos when that part holds no '.'.
size_t extension_start(const std::string &name);

// ---- base/input.cpp: the line reader and the input stack ----
struct expansion_node {
    int (*saved_ingetc)(FILE *file);     // source to restore when popped
    expansion_node *link;                // node beneath, null at the bottom
    int32_t read_pos;                    // next character of chars to hand out
    std::string chars;                   // the pushed text
};
// A file being read, held in memory: loaded at its first read after read_file or rewind_reader.
struct file_source {
    std::string text;                    // the file's bytes
    size_t pos = 0;                      // next byte to read
    size_t line_start = 0;               // first byte of the current or last completed line
    size_t line_end = 0;                 // end of the last completed physical line
    int loaded = 0;                      // text holds the file
    int at_end = 0;                      // a read met the end, as feof would tell
    int failed = 0;                      // reading stopped at an error
    int kept = 0;                        // no regular file: text stays for the next pass
};
// The reader's state for one file, put aside while an included file is read.
struct reader_state {
    int (*ingetc)(FILE *file);           // the character source
    FILE *file;                          // current_file
    std::string file_name;               // current_file_name
    int32_t line_number;                 // line_number
    size_t cchar;                        // cchar
    size_t line_work;                    // what the current line has spent of its budget
    file_source source;                  // the file's text and where reading stands in it
};
enum expansion_kind {                    // what a refused push is reported as
    EXPAND_TEXT, EXPAND_MACRO, EXPAND_MACRO_VALUE
};
extern int (*ingetc)(FILE *file);        // the current character source
extern expansion_node *expansion_buf;    // top of the input stack, null when empty
extern int expansion_depth;              // pushes not yet popped
constexpr int MAX_EXPANSION_DEPTH = 100; // a deeper push is refused with a message
// Characters one source line may push through the input stack, all levels together, and add to
// defines by redefinition or hand to directives as define items; beyond it the rest of the
// line's expansion is refused, with one message.
constexpr int MAX_LINE_EXPANSION = (1 << 20) / WORK_DIVISOR;
// The same characters of all lines of a pass together (a source of short lines that each expand
// near their budget would take minutes); beyond it every expansion of the pass is refused, with
// one message. Programs expand far less (a 160,000-line program with defines in use, 18 KB; a
// 64 KiB program of 30,000 statements written as 100-character macros, 3 MB), and 4 MiB is about
// half a second of expansion at the most.
constexpr int MAX_PASS_EXPANSION = (4 << 20) / WORK_DIVISOR;
extern size_t cchar;                     // bytes of the current physical line read so far
extern int32_t line_number;              // physical lines of the current file completed
extern FILE *current_file;               // the file being read
extern std::string current_file_name;    // its name as messages print it
extern std::string current_extention;    // main source name after its first '.'
void set_current_extention(const std::string &extention);
int reading_file();                      // 1 when characters come from the file itself
reader_state save_reader();              // takes the state's texts, so a new file must follow
void restore_reader(reader_state &state);   // takes the state back, emptying state
std::string physical_line();             // the file's current line as read so far, or the last one
const char *physical_line_text(size_t &length);   // the same, in place in the file's text
void read_file(const char *name, FILE *file);   // file becomes the source, before its first line
void rewind_reader(FILE *file);          // back to the file's start, no lines read
void reset_reader();                     // an empty input stack and no file: a new run
FILE *open_readable(const char *name, const char *mode);   // null also for a folder
int is_special_file(const char *name);   // 1: name is there but no regular file (device, FIFO,
                                         // folder), which includes and GETC refuse
// The files this run writes that exist already, as device and inode, which no input may be.
void set_written_files(const std::vector<std::pair<uint64_t, uint64_t>> &files);
// 1 when the open file is one of them; the run then writes no output (met_written_file).
int is_written_file(FILE *file);
int met_written_file();                  // an input was refused as one of the run's outputs
int file_ingetc(FILE *file);             // next byte 0-255 of the file; -1 at the end
int string_ingetc(FILE *file);           // next byte 0-255 of the top node; -1 at its NUL
int infeof(FILE *file);                  // 1 when the current source has nothing left
int get_line(FILE *file, std::string &line);       // 0 at the end of the source
// The lines of a pass, read into storage kept from line to line, so that a line costs one copy.
struct line_buffer {
    std::vector<char> text;              // the last line taken whole from the file, and its NUL
    std::string other;                   // the last line read another way
};
char *read_line(FILE *file, line_buffer &buffer);  // get_line's line, in buffer; null at the end
// Where a statement of text[from, size) ends, by the reader's rules for a logical line.
struct statement_end {
    size_t at;                           // the character that ends it, or size
    int ended;                           // that character (a line end, '\' or ';'), -1 at size
};
// The scan of the statement from from; text[size] must be a NUL. A file's statement, unlike
// pushed text, is in the unbreak state after "#DEF" or in a ".DEFINE": its '\' ends nothing.
statement_end scan_statement(const char *text, size_t from, size_t size, int from_file);
// Where the text goes on after a statement's ending character ended, from after it: past a
// comment and its line end, past the LF of a CRLF. met_end when a comment ran into the text's end.
size_t line_rest_end(const char *text, size_t after, size_t size, int ended, int &met_end);
// 1 when a push now would be refused (the first refusal of a runaway is reported, by kind,
// naming name; a spent line budget was reported when it ran out); then nothing may be pushed.
// The first refusal of an EXPAND_MACRO_VALUE runaway returns REFUSED_TO_REPORT instead: it is
// an expression error, which the caller queues.
int expansion_refused(int kind, const char *name);
constexpr int REFUSED_TO_REPORT = 2;
void start_line_work();                  // a source line begins, with its whole budget
void start_pass_work();                  // a pass begins, with its whole budget
int charge_line_work(size_t characters); // 1 when the line's budget cannot pay for them
int line_expansion(const char *text, int mode);    // mode 1 pushes, else pops; 1: refused, no pop
int expansion_left();                    // 1 while a node of the stack has text left to read
int32_t statement_line();                // the physical line the current statement stands on
// A file whose owner splits its lines itself (the instruction table): messages from here on name
// this line, as if get_line had just read it.
void stand_at_line(int32_t number);

// ---- base/error.cpp: the one reporter: errors and warnings, their count, the -E form ----
enum message_severity {                  // severity_words names them in this order
    SEVERITY_ERROR, SEVERITY_WARNING, TOTAL_SEVERITIES
};
extern int total_errors;                 // errors reported this run; non-zero makes the status 1
extern int total_warnings;               // warnings reported this run; the status ignores them
extern int editor_messages;              // -E: each message once, on standard error, as
                                         // "FILE:LINE: error: TEXT" or "tolvas: error: TEXT"
                                         // ("warning: " for a warning)
extern int warnings_off;                 // -W: warnings are neither shown nor counted
// The listing's part of a message, given the message's line, severity and text.
typedef void (*message_lister)(int32_t line, int severity, const char *format, va_list args);
void set_message_lister(message_lister list);   // the listing installs itself here
void reset_errors();                     // nothing reported, not stopped, no -E, warnings on
void set_editor_messages(int on);        // -E on or off; no message counts as printed yet
void set_warnings(int on);               // 0 for -W
void post_error(const char *format, ...) PRINTF_LIKE(1, 2);   // console, and the listing in pass 2
void post_error_at(int32_t line, const char *format, ...) PRINTF_LIKE(2, 3);   // names that line
// post_error's twins for warnings: "Warning: " before the text on the console and in the
// listing, "warning: " in the -E form.
void post_warning(const char *format, ...) PRINTF_LIKE(1, 2);
void post_warning_at(int32_t line, const char *format, ...) PRINTF_LIKE(2, 3);
void post_console_error(const char *format, ...) PRINTF_LIKE(1, 2);   // plain line, counted
// Messages of one pass (or of the table's loading) shown and listed; further ones are counted
// alone, and the pass ends with a line telling how many were not shown.
constexpr int MAX_PASS_MESSAGES = 1000;
void begin_message_pass();               // no message of the pass shown yet
void end_message_pass();                 // "N more messages not shown." when some were not
// .ERROR: the run stops with status; nothing more is reported and the statement loops return.
void stop_run(int status);
int run_stopped();                       // 1 once stop_run was called
int exit_status();                       // stop_run's status, else 1 when an error was counted

// ---- image/image.cpp: program_counter and the image ----
// The image is held as segments: a segment starts at the first byte, after every .ORG, and
// wherever a byte's address does not follow the last byte's.
struct image_segment {
    int32_t start;                       // address of the first byte
    std::vector<uint8_t> bytes;          // the bytes in assembly order
    int32_t reserved = 0;                // bytes .DS reserved right before start since the last
                                         // segment's end (or the .ORG): zeros in the flat binary
};
extern int pass_one;                     // 1 in pass 1, 0 in pass 2; only pass 2 emits bytes
extern int32_t program_counter;          // address of the next byte
void reset_image();                      // a new run: pass 1 next, and bytes kept again
// A pass begins (first 1 for pass 1): address 0, no bytes, not in expression mode.
void begin_image_pass(int first);
void advance_counter(int32_t count);     // program_counter += count, wrapping like every value
void set_counter(int32_t address);       // .ORG: the address, and a new segment from there
// .DS: program_counter += count, the bytes reserved; a segment that follows them records them.
void reserve_counter(int32_t count);
// Every byte of the program goes into the image here, in pass 2, while program_counter is its
// address; not in expression mode, nor after close_image.
int image_fputc(int byte);
// The same for count bytes at program_counter on, in one step; program_counter stays. Returns 0,
// keeping nothing, when they must go through image_fputc one at a time (at the image's limit).
int image_write(const uint8_t *bytes, size_t count);
// Expression mode: the '#' lines of a define evaluated as a value run, and what they emit is
// listed but not kept. It nests.
void enter_expression_mode();
void leave_expression_mode();
int expression_mode();                   // 1 while in expression mode
void close_image();                      // .ERROR: the image stays as it is
// Bytes one pass keeps; the next is refused with a message, once, and no more bytes are kept.
constexpr int32_t MAX_IMAGE_BYTES = 1 << 24;
int image_full();                        // the pass has kept MAX_IMAGE_BYTES
const std::vector<image_segment> &image_segments();   // the pass-2 image, in assembly order

// ---- image/binary.cpp, image/hex.cpp: the writers of the finished image; 0, or 1 on failure ----
// The bytes in order, each segment's reserved bytes as zeros before it.
int write_binary(FILE *file, const std::vector<image_segment> &segments);
int write_hex(FILE *file, const std::vector<image_segment> &segments);      // Intel HEX records

// ---- image/address_image.cpp: the bytes at their addresses ----
// Addresses are program_counter's 32 bits read unsigned, as the Intel HEX output reads them: code
// that runs past $FFFF goes on at $10000. A longer span from the lowest to the highest address
// written (an address gone negative, say) is refused.
constexpr uint32_t MAX_IMAGE_SPAN = 1u << 24;   // 16M bytes, more than any Z80 ROM
struct address_range {
    uint32_t first;                      // lowest address of the range
    uint32_t last;                       // highest address, inclusive
};
struct address_image {
    uint32_t lowest;                     // address of bytes[0]; 0 when nothing was written
    std::string bytes;                   // lowest to highest address written, gaps filled
    std::vector<address_range> overlaps; // stretches written again, in the order met
};
// Lays the segments out at their addresses, gaps filled with fill, a later byte over an earlier
// one. Returns "" or the message why it cannot (image left empty then).
std::string make_address_image(const std::vector<image_segment> &segments, uint8_t fill,
                               address_image &image);
std::string overlap_warning(const address_range &range);   // the warning naming range

// ---- image/ti_program.cpp: TI-83 and TI-83 Plus program files ----
enum ti_model { TI_83, TI_83_PLUS };     // .83p, .8xp
constexpr size_t TI_NAME_LENGTH = 8;     // a longer program name is refused
constexpr size_t TI_COMMENT_LENGTH = 42; // the comment field; a longer comment is cut there
constexpr size_t TI83_PLUS_RUN_BYTES = 8811;   // more bytes of code cannot run from user memory
// Upper-cases name into program_name; returns "" or the message why it is no program name.
std::string ti_program_name(const std::string &name, std::string &program_name);
// The file holding code as the program program_name (as ti_program_name made it), with the
// comment's first line; returns "" or the message why code does not fit (file left empty).
std::string ti_program_file(ti_model model, const std::string &program_name,
                            const std::string &comment, const std::string &code, std::string &file);
bool ti83_plus_too_long(size_t code_bytes);     // more than TI83_PLUS_RUN_BYTES
std::string ti83_plus_length_warning(size_t code_bytes);   // the warning for too_long

// ---- image/spectrum_tape.cpp: ZX Spectrum tapes ----
constexpr size_t TAP_NAME_LENGTH = 10;   // a longer tape name is refused
// Space-pads name into tape_name; returns "" or the message why it is no tape name.
std::string tap_name(const std::string &name, std::string &tape_name);
// A loader program and a CODE block loading code at start and running it; returns "" or the
// message why code cannot go on a tape (file left empty).
std::string spectrum_tape(const std::string &tape_name, uint32_t start, const std::string &code,
                          std::string &file);

// ---- image/zx81_program.cpp: ZX81 programs ----
constexpr uint32_t ZX81_PROGRAM_START = 0x4009;   // a .p file holds memory from here
// The file of code laid out from start; returns "" or the message why it is no ZX81 program.
std::string zx81_program(uint32_t start, const std::string &code, std::string &file);

// ---- image/listing.cpp: everything written to the listing ----
extern FILE *tabFile;                    // the listing while it is on, else null
extern FILE *tabBackup;                  // the listing as opened, for .LIST
extern int (*tfputc)(int byte);   // the byte emitter: plain_fputc or tabfputc
extern int list_bytes;                   // byte columns filled on the current listing line
struct line_listing {
    int32_t last_listed;                 // physical lines of the pass's file listed so far
};
// The listing of the lines a block command (a failed condition, #ELSE, #COMMENT, #MACRO) reads
// itself. The command's own physical line keeps one entry: the pass loop lists it when the block
// ends on it, the block finishes it when it reads on beyond it.
struct block_listing {
    int on;                              // pass 2, a listing open, lines read from the file
    int32_t origin;                      // physical line of the command
    std::string origin_text;             // that line as read, once it is whole
    int origin_listed;                   // its entry has been finished here
};
void reset_listing();                    // no listing, plain_fputc as the emitter
void start_listing(FILE *file);          // file becomes the listing, headed by its title line
void close_listing();                    // nothing more is listed, also while .NOLIST is in force
FILE *end_listing();                     // close_listing, and the file handed to start_listing
                                         // back to its opener (null when none), once
void flush_listing();                    // everything listed so far reaches the file
void list_switch(int on);                // .LIST (1) and .NOLIST (0)
int plain_fputc(int byte); // writes the byte only
int tabfputc(int byte);    // writes the byte and lists it as "%02X "
// tfputc for count bytes at program_counter on, each at its own address: program_counter ends
// past them.
void tfwrite(const uint8_t *bytes, size_t count);
void tabinsert(const char *format, ...) PRINTF_LIKE(1, 2);   // a note, then "\n" and 12 blanks
// A message in the listing: "Error: " or "Warning: ", the text, then a new prefix.
void list_message(int32_t line, int severity, const char *format, va_list args);
void begin_pass_listing(line_listing &listing, int outermost);     // the first line's prefix
void list_line_end(line_listing &listing, FILE *source);   // after each logical line of a pass
int list_include_start();                // the including line's entry; 1 when it was listed
void list_included_end(int listed);      // before the includer's reader state comes back
void resume_include_line(int listed);    // after it: what follows on the line, or nothing
int list_bin_start();                    // include line and first "bin" prefix; 1 if listed
int bin_fputc(int byte);   // tfputc, four bytes to a "bin" line
void list_bin_end(int listed);           // ends the last "bin" line
void open_block_listing(block_listing &block);
int block_line_listed(block_listing &block);   // after get_line: 1 if that line is listed apart
void list_read_line(const std::string &line);  // a line read but not assembled, marked '~'
// A block's closing line, unless statements follow it on its line: a '~' line (as_read) or a
// complete entry with empty byte columns.
void list_block_close(int listed, const std::string &line, int as_read);
// Just before the error of a block that its file ended inside: when the block's lines were
// listed, the error follows them as a line of its own.
void list_block_left_open(const block_listing &block);
// Just before the error of a block still open when its file's last line has been listed: the
// error stands on a line of its own after it.
void list_file_left_open();

// ---- parser/expr.cpp: parse_string ----
int32_t parse_string(const char *text);  // -1 with current_parse_error > 0 on failure

// ---- parser/term.cpp: parse_expr, the value of one term ----
// One term of length characters, term[length] its NUL; 0 or an error code.
int parse_expr(const char *term, int length, int32_t *value);

// ---- parser/symbols.cpp: label and define tables ----
struct label_entry {
    std::string name;                    // upper case outside quotes, as written under
                                         // --case-sensitive
    int32_t value;                       // normally an address
};
struct define_entry {
    std::string name;                    // packed, upper case outside quotes (see fold_name)
    std::string params;                  // parameter list as written, empty for none
    std::string contents;                // upper case outside quotes (see fold_name), empty
                                         // for none
};
extern std::vector<label_entry> label_array;                  // in order of definition
bool name_order(const std::string &a, const std::string &b);   // the tables' order of names
extern int total_labels;                 // == label_array.size()
// Names compare on this many characters; a longer label or define name is reported where it is
// made.
constexpr size_t MAX_NAME_LENGTH = 256;
constexpr size_t MAX_DEFINE_GROWTH = (1 << 16) / WORK_DIVISOR;   // a redefinition adding more
                                                               // is refused
extern std::vector<define_entry> define_array;   // in no fixed order; positions from the searches
extern int total_defines;                // == define_array.size()
int do_search_names(int *position, const char *name);   // 1 found; position, or a new one's
// --case-sensitive (1): label and define names, and define contents, keep their letter case.
void set_case_sensitive(int on);
int names_keep_case();                   // 1 under --case-sensitive
char *fold_name(char *name);             // a name as the tables hold it: upcase, unless names
                                         // keep their case
char *pack_name(char *name);             // the same after squeeze_blanks
int search_labels(char *name);           // folds name; label_array position or -1
void insert_label(std::string_view name, int32_t value);   // a new value for a name is reported
std::vector<int> labels_in_order();      // label_array positions in the tables' order of names
std::vector<int> defines_in_order();     // define_array positions in the tables' order of names
// The defines one by one in the order of names, while each step may add or remove some: every
// step gives the define whose name follows the one given before, or -1 at the end.
void start_define_walk();
int next_define_in_walk();               // define_array position, or -1 when there is no more
int search_defines(char *name);          // packs name; define_array position or -1
// Whether a define's name may begin with the byte: false means no packed name that begins with
// it is a define.
bool define_may_begin(char first);
int insert_define(char *name, char *contents);   // packs name, folds contents
void remove_define(int position);        // position from search_defines; the last one moves there
// The table holds only "KOVRA", without contents, and the defines of the command line.
void reset_defines();
// The command line's defines, each "NAME VALUE" as #DEFINE takes it, for every pass from now on.
void set_command_defines(const std::vector<std::string> &texts);
void reset_symbols();                    // no labels, no defines at all, no run settings
void set_define_params(int position, const std::string &params);   // the parameter list
void append_define(int position, const char *text);   // #DEFCONT: text added to the contents
void cut_define(int position, size_t length);   // the contents cut to length characters

// ---- parser/macro.cpp: expansion, GETC ----
int resolve_macro(char *text, int32_t *value, int statement_mode);   // 0 or 9
void close_getc_files();                 // at the end of a pass: GETC opens its files anew

// ---- parser/parse_errors.cpp: the expression error queue ----
enum parse_error_code {                  // error_strings names them in this order
    PE_PARENTHESIS = 6, PE_OPERATOR, PE_TERM, PE_LABEL, PE_MACRO, PE_CHARACTER, TOTAL_PE_CODES
};
struct parse_error_entry {
    int32_t line;                        // statement_line() when the error was queued
    std::string message;                 // printf format with one %s
    std::string text;                    // what fills the %s, usually the failing expression
};
constexpr int MAX_QUEUED_PARSE_ERRORS = 32;   // kept and shown; further ones are only counted
constexpr int MAX_QUOTED_TEXT = 200;          // a longer text is cut there and ends in "..."
extern std::vector<parse_error_entry> parse_errors;   // oldest first, the first ones queued
extern int current_parse_error;                       // entries queued, also those not kept
void post_parse_error(const char *message, const char *text);
void handle_parse_ec(int code, const char *text);    // queues codes 6 to 11
int flush_parse_errors();                             // 1 if anything was discarded
int show_parse_errors();                              // 1 if anything was shown

// ---- table/table.cpp: the instruction table ----
enum rule_type { RULE_NOP, RULE_ZBIT, RULE_R1, RULE_ZIX, TOTAL_RULES };   // same order as com_types
struct instruction_entry {
    std::string args;                    // argument pattern, "\"\"" for none
    int32_t opcode;                      // opcode bytes, least significant first
    int32_t uses;                        // times encoded with an operand
    uint8_t or_low;                      // or value bits 0-7
    uint8_t or_high;                     // or value bits 8-15
    uint8_t nbytes;                      // instruction length
    uint8_t rule;                        // a rule_type
};
struct mnemonic_entry {
    std::string name;                    // upper case
    int32_t first;                       // first entry of the group in command_set
    int32_t count;                       // entries in the group
    uint32_t uses;                       // times the mnemonic was encoded with an operand
    std::vector<std::vector<int32_t>> candidates;   // group offsets that may fit, in order
    uint8_t candidate_list[256];         // the candidates list for each first argument character
    std::vector<uint32_t> heads;         // per offset: the pattern's literal head, its mask, its
                                         // literal tail and that mask
    int32_t candidates_for;              // count the lists were made for; 0 before any
};
extern std::vector<instruction_entry> command_set;   // groups of entries, one per mnemonic
extern std::vector<mnemonic_entry> cmd_inf;          // one record per mnemonic
extern int total_commands;               // == command_set.size()
extern int total_mnemonics;              // == cmd_inf.size()
constexpr int32_t MAX_INSTRUCTION_BYTES = 8;   // a table line with a longer length is refused
int add_instruction(char *text);         // index of the new entry, or -1
// Adds the lines of a table file's text (a NUL after its last byte) that are instructions: a
// line is what get_line would read from the file, and its messages name its physical line.
void load_table_text(const char *text, size_t size);
void reset_table();                      // no instructions, no mnemonics
// Name to cmd_inf position by open addressing: a position or -1, and the name's hash, so that a
// probe compares names only when the hashes agree.
struct name_slot {
    int32_t position;                    // cmd_inf position, -1 for an empty slot
    uint32_t hash;                       // the name's fnv_hash
};
struct table_snapshot {                  // the whole table as one value
    std::vector<instruction_entry> commands;   // command_set
    std::vector<mnemonic_entry> mnemonics;     // cmd_inf, in its order then
    std::vector<name_slot> slots;        // the name index of cmd_inf
};
table_snapshot save_table();             // a copy of the table as it stands
void restore_table(const table_snapshot &saved);   // the table exactly as saved
int find_mnemonic(std::string_view name);   // cmd_inf position of the upper-case name, or -1
int find_hashed_mnemonic(std::string_view name, uint32_t hash);   // hash: the name's fnv_hash
void swap_mnemonics(int a, int b);       // exchanges two records of cmd_inf
int entry_mnemonic(int entry);           // cmd_inf position of the group that holds the entry
// One use of the entry and its mnemonic with an operand; the mnemonic moves in front of the run
// of records before it that are used less.
void count_use(int entry, int mnemonic);
// Offsets in the mnemonic's group of the entries whose pattern may fit arguments that begin with
// first, in the group's order.
const std::vector<int32_t> &group_candidates(int mnemonic, unsigned char first);
// Whether a pattern can fit arguments that begin with c: it begins with '*', or with c itself
// unless c is '*'.
bool may_start(const std::string &pattern, unsigned char c);
uint32_t text_head(const char *text);    // up to four bytes of text, the first lowest
uint32_t text_tail(const char *text, size_t length);   // up to four last bytes, the last lowest
// Whether arguments whose text_head is head and text_tail tail may fit the pattern at the
// group's offset.
inline bool head_fits(const mnemonic_entry &record, int32_t offset, uint32_t head, uint32_t tail)
{
    const uint32_t *entry = &record.heads[4 * (size_t)offset];
    return (head & entry[1]) == entry[0] && (tail & entry[3]) == entry[2];
}
int32_t conv_hex(const char *text);

// ---- table/statement.cpp: do_assemble_line, statement records ----
struct capture_text {                    // one operand's text, as the encoder evaluates it
    const char *text;                    // NUL-terminated
    size_t length;                       // == strlen(text)
    const char *c_str() const { return text; }
    bool empty() const { return length == 0; }
};
constexpr size_t KEPT_CAPTURES = 2;      // no operand rule reads more than two captures
struct operand_captures {                // a statement's captures, on the stack
    capture_text kept[KEPT_CAPTURES];    // the first captures' text
    size_t count;                        // captures the pattern made, kept or not
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const capture_text &operator[](size_t i) const { return kept[i]; }
};
// What pass 1 learnt of one instruction statement, kept in statement order for pass 2: the
// entry it matched and, for a plain statement (an indented mnemonic and its arguments), where
// its captures stand in the packed arguments, so that pass 2 encodes the same text without
// matching it again.
constexpr uint16_t NO_ENTRY = 0xFFFF;    // statement_record.entry: nothing matched
constexpr uint8_t NOT_REPLAYED = 0xFF;   // statement_record.captures: pass 2 matches anew
constexpr uint8_t SPAN_ZERO = 0xFF;      // statement_record.length: the "0" of "(IX)"
struct statement_record {
    uint32_t key;                        // hash of the statement's text, low 32 bits
    uint16_t entry;                      // matched command_set position, or NO_ENTRY
    uint8_t check;                       // eight more bits of that hash
    uint8_t captures;                    // captures made (at most KEPT_CAPTURES) or NOT_REPLAYED
    uint8_t start[KEPT_CAPTURES];        // each capture's first byte in the packed arguments
    uint8_t length[KEPT_CAPTURES];       // each capture's length, or SPAN_ZERO
};
static_assert(sizeof(statement_record) == 12, "a record per statement stays small");
// Pass 1's records in statement order, in blocks of RECORD_BLOCK: they grow without copies.
constexpr int RECORD_BLOCK = 1 << 12;
extern std::vector<std::vector<statement_record>> statement_records;
const statement_record &recorded_statement(int index);   // one that pass 1 has kept
// Statements beyond these, which only expansions make, are matched afresh in pass 2: a few
// hundred bytes of source can make millions of statements.
constexpr int MAX_RECORDED_STATEMENTS = 1 << 21;
extern int record_index;                 // next statement's position in statement_records
extern std::vector<int32_t> reusables;   // addresses of the '_' labels, in source order
extern int total_reusables;              // '_' labels passed in this pass
void do_assemble_line(char *text);       // one statement, rewritten in place
void assemble_line(const char *text);    // each line of text, as if in the source
void reset_statements();                 // no records, no reusable labels: a new run
void reset_statement_pass();             // no reusable label passed, the records read from the start

// ---- table/encode.cpp: operand rules ----
// Pass 1 moves program_counter by the entry's length; pass 2 also evaluates the captures, writes
// the bytes through tfwrite and counts the use. statement is named by the missing-operand message.
void encode_instruction(int entry, int mnemonic,
                        const operand_captures &captures, const char *statement);
// In pass 2, warns when value does not fit the field of size bytes (1 or 2) that keeps its low
// bits: a byte holds -128..255, a word -32768..65535. The bytes written stay the cut ones.
void check_field(int32_t value, int size);

// ---- preop/preop.cpp: handle_preop, do_preop ----
extern std::string last_define;          // name the latest #DEFINE or #MACRO made, "" before any
int find_preop(const char *name);        // the command the name (any case, no '#') names, or -1
void reset_preop_pass();                 // no #DEFINE or #MACRO made yet
void handle_preop(char *word, char *text);

// ---- preop/cond.cpp: skip_until, the c_ functions ----
// A line's first word, upper-cased; a preprocessor command written with '.' comes back with '#'.
std::string block_word(std::string &line);
void do_if(char *text);
void do_ifdef(char *text, int wanted);   // wanted 1 for #IFDEF, 0 for #IFNDEF
void do_else();
void do_endif();
void do_comment();
int skip_until(const char *const *terminators, int count);   // terminator's position, -1 at end
// The #IF blocks a file opens must close in it: each do_pass runs between enter and leave, and
// leave reports in pass 2 those still open.
size_t enter_file_blocks();              // the including file's floor, to hand back to leave
void leave_file_blocks(size_t saved);
void reset_blocks();                     // no block open, at the start of a pass

// ---- preop/include.cpp: file inclusion ----
void do_include(char *text);
void do_incbin(char *text);              // #INCBIN and .INCBIN: always binary data
// The -I folders, searched in order after the working directory and the including file's folder.
void set_include_folders(const std::vector<std::string> &folders);

// ---- directive/directive.cpp: handle_directive, do_directive ----
enum directive_number {                  // same order as the names in directives
    DIR_DB, DIR_DW, DIR_EQU, DIR_LIST, DIR_NOLIST, DIR_END, DIR_ORG, DIR_BYTE, DIR_WORD,
    DIR_FILL, DIR_BLOCK, DIR_ADDINSTR, DIR_ECHO, DIR_ERROR, DIR_SHOW, DIR_TEXT, DIR_DS,
    DIR_INCBIN, DIR_ALIGN, TOTAL_DIRECTIVES
};
constexpr int MAX_DIRECTIVE_LEVEL = 64;  // deeper define items stop the directive with a message
constexpr int32_t MAX_FILL_COUNT = 1 << 24;   // a larger .FILL or .BLOCK is refused with a message
int find_directive(const char *name);    // directive_number of the name, any case, no dot; or -1
int handle_directive(char *word, char *text);   // 0 handled, 1 no directive
int do_directive(int directive, char *text);    // 1: the statement must stop
char *get_item(char *text, std::string &item);   // next item of a comma list; text past its comma
int item_define(const std::string &item);        // define the item names on its own, or -1
// "Missing closing quote." in pass 2, once a statement, when the string item does not close.
void check_string_closed(const std::string &item);

// ---- directive/echo.cpp: .ECHO and its targets ----
int do_echo(char *text, int level);   // level as do_directive counts; 1: stop

// ---- driver/pass.cpp: the pass driver and the one way out ----
constexpr int MAX_INCLUDE_DEPTH = 32;    // a deeper source include is refused with a message
// Source includes of one pass beyond these are refused, the first with a message.
constexpr int MAX_INCLUDED_FILES = 2048 / WORK_DIVISOR;
constexpr long MAX_INCLUDED_BYTES = (64L << 20) / WORK_DIVISOR;
constexpr long MAX_REPEATED_INCLUDE_BYTES = (1L << 20) / WORK_DIVISOR;   // of files already read
                                                                          // in the pass
// The forms of the outputs of a run that names them with -o, chosen by the file's extension.
enum output_form {
    FORM_BINARY, FORM_HEX, FORM_TI83, FORM_TI83_PLUS, FORM_TAPE, FORM_ZX81, FORM_LISTING,
    FORM_LABELS
};
struct output_file {
    std::string name;                    // the path as typed
    int form;                            // an output_form
};
// The files a run writes, opened before pass 1 as temporary files and renamed into place when
// the run finishes; with -o or --fill every output is in files instead, made in memory and
// written only at the end.
struct run_outputs {
    FILE *source = nullptr;              // the main source
    FILE *binary = nullptr;              // the flat binary, null under -L or -D
    FILE *hex = nullptr;                 // -H: the Intel HEX file
    FILE *label_file = nullptr;          // -L or -D
    int labels = 0;                      // -L: the labels go to label_file
    int defines = 0;                     // -D: the defines' values go to label_file
    int statistics = 0;                  // -S: stats.txt
    std::vector<output_file> files;      // -o, --fill: every output, written at the end
    int fill = -1;                       // --fill: the gap byte of binary outputs, -1 for none
    std::string program_name;            // --name, "" for each device file's own base name
    FILE *listing = nullptr;             // the listing of files, gathered in memory
    char *listing_text = nullptr;        // listing's bytes, valid after a flush
    size_t listing_size = 0;             // their count
};
void reset_passes();                     // no include open
// Both passes start with no defines but "KOVRA", no reusable labels, the statement records read
// from their start and an empty image at address 0; labels and the instruction table carry over.
void begin_pass(int first);
void do_pass(FILE *source);              // one pass over source, listing it in pass 2
// A nested pass over an included source, opened by name (null when it could not be); closes it.
void assemble_file(const char *name, FILE *file);
// The one way out: writes the outputs from the image (after .ERROR only the binary and the HEX
// file, as they stood), closes every file and returns the exit status.
int finish_run(run_outputs &outputs);
void close_run(run_outputs &outputs);    // closes every file, writing nothing more
// The output_form of a -o file name, by its extension in any case.
int output_form_of(const std::string &name);
// The name a device file of that path is given without --name: its base name, no extension.
std::string device_base_name(const std::string &path);
// "" when name (--name, else the path's base name) suits every device file among files, else
// the message why not.
std::string check_device_names(const std::vector<output_file> &files, const std::string &name);

// ---- driver/outputs.cpp: the files the run writes, whole or not at all ----
// An output opened as fopen(name, mode) would open it: a regular file or a new one through a
// temporary file beside it, any other kind (/dev/null, a pipe) directly; null when it cannot be.
FILE *open_output(const std::string &name, const char *mode);
void mark_output_failed(FILE *file);     // a write to the output failed
// Closes the output, checking every write, and renames its temporary onto the target; a
// failure is reported as "Failed to write NAME." and the temporary removed. 0 when done.
int finish_output(FILE *file);
void discard_output(FILE *file);         // closes the output and removes its temporary
// One output file of the bytes, opened and finished: 0 when written, 1 when it failed, reported.
int write_output_file(const std::string &name, const std::string &bytes);
// Compares every output of the run with the input and the table by the file it is, and the
// outputs with each other; reports each clash and returns 0 when there is one. The outputs that
// exist are then the files an include may not read.
int check_outputs(const std::vector<std::string> &names, const std::string &input_name,
                  FILE *source, const std::string &table_name);
