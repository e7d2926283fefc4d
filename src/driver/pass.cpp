#include "assembler.h"

#include <cstdlib>
#include <set>

static int include_depth;         // source files being assembled inside the main one
static int32_t total_included;    // source files included in this pass
static long included_bytes;       // their bytes, counted against MAX_INCLUDED_BYTES
static std::set<std::string> included_names;   // the source files this pass has read
static long repeated_bytes;       // bytes of files read again, against MAX_REPEATED_INCLUDE_BYTES
static int include_refused;       // an include of this pass met a limit, and said so

void reset_passes()
{
    include_depth = 0;
}

void begin_pass(int first)
{
    begin_message_pass();
    begin_image_pass(first);
    reset_defines();
    reset_preop_pass();
    reset_statement_pass();
    start_pass_work();
    reset_blocks();
    close_getc_files();   // each pass opens its GETC files anew
}

void do_pass(FILE *source)
{
    if (include_depth == 0) {
        total_included = 0;
        included_bytes = 0;
        included_names.clear();
        included_names.insert(current_file_name);
        repeated_bytes = 0;
        include_refused = 0;
    }
    size_t outer_blocks = enter_file_blocks();
    line_listing listing;
    begin_pass_listing(listing, include_depth == 0);
    rewind_reader(source);
    line_buffer buffer;
    while (char *line = read_line(source, buffer)) {
        // each line read from the file has a budget of its own; an included file's lines too,
        // and the including line gets back what it had left when the file is done
        start_line_work();
        if (line[0] != '\0')
            do_assemble_line(line);
        if (run_stopped())
            return;
        if (pass_one)
            flush_parse_errors();
        else
            show_parse_errors();
        list_line_end(listing, source);
    }
    leave_file_blocks(outer_blocks);
}

// Runs the nested pass over file with the reading state of the including file put aside.
static void nested_pass(const char *name, FILE *file, int listed)
{
    // the including line goes on collecting its text after the included file is done
    reader_state saved = save_reader();
    read_file(name, file);
    include_depth++;
    do_pass(file);
    include_depth--;
    if (run_stopped())
        return;
    list_included_end(listed);
    restore_reader(saved);
}

static long file_size(FILE *file)
{
    long size = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : 0;
    rewind(file);
    return size < 0 ? 0 : size;
}

// A file that includes itself twice would be read 2^MAX_INCLUDE_DEPTH times, so the source
// files one pass includes are limited in number and in size, and the files it reads again, as a
// file that includes itself does, more tightly. Only the first refusal of a pass, for any of the
// include limits, is reported: a tree of includes can meet them thousands of times.
static int over_include_limits(const char *name, FILE *file)
{
    long size = file_size(file);
    bool again = included_names.count(name) > 0;
    bool too_many = total_included >= MAX_INCLUDED_FILES;
    bool too_large = size > MAX_INCLUDED_BYTES - included_bytes;
    bool too_often = again && size > MAX_REPEATED_INCLUDE_BYTES - repeated_bytes;
    if (!too_many && !too_large && !too_often) {
        total_included++;
        included_bytes += size;
        if (again)
            repeated_bytes += size;
        else
            included_names.insert(name);
        return 0;
    }
    if (include_refused)
        return 1;
    include_refused = 1;
    if (too_many)
        post_error("Couldn't include %s: more than %d source files included in this pass.", name,
                   MAX_INCLUDED_FILES);
    else if (too_large)
        post_error("Couldn't include %s: included source files exceed %ld bytes in this pass.",
                   name, MAX_INCLUDED_BYTES);
    else
        post_error("Couldn't include %s: files included again exceed %ld bytes in this pass.",
                   name, MAX_REPEATED_INCLUDE_BYTES);
    return 1;
}

void assemble_file(const char *name, FILE *file)
{
    if (include_depth >= MAX_INCLUDE_DEPTH) {
        if (!include_refused)
            post_error("Couldn't include %s: source files are nested more than %d deep.", name,
                       MAX_INCLUDE_DEPTH);
        include_refused = 1;
        if (file)
            fclose(file);
        return;
    }
    if (!file) {
        post_error("Couldn't find file %s.", name);
        return;
    }
    if (over_include_limits(name, file)) {
        fclose(file);
        return;
    }
    int listed = list_include_start();
    nested_pass(name, file, listed);
    fclose(file);
    if (run_stopped())
        return;
    resume_include_line(listed);
}

// Each define's contents evaluated as a label value, in the order of names; blank contents
// count as 1. An evaluation may add or remove defines, so each step looks up the next name.
static void write_defines(FILE *label_file)
{
    start_pass_work();   // the evaluations share one budget, as a pass's lines do
    start_define_walk();
    for (int position = next_define_in_walk(); position >= 0; position = next_define_in_walk()) {
        std::string name = define_array[position].name;
        std::string contents = define_array[position].contents;
        printf("#define %s %s\n", name.c_str(), contents.c_str());
        start_line_work();   // each evaluation is paid for like a source line
        int32_t value = next_char(&contents[0]) ? parse_string(contents.c_str()) : 1;
        printf("Value: %.4X\n", (unsigned)value);
        if (current_parse_error != 0)
            printf("Had trouble with \"%s\".\n", name.c_str());
        else
            fprintf(label_file, "%s = $%.4X\n", name.c_str(), (unsigned)value);
        flush_parse_errors();
    }
}

static void write_labels(FILE *label_file)
{
    for (int position : labels_in_order()) {
        const label_entry &label = label_array[position];
        fprintf(label_file, "%s = $%.4x\n", label.name.c_str(), (unsigned)label.value);
    }
}

static void write_statistics()
{
    FILE *stats = open_output("stats.txt", "w");
    if (!stats) {
        post_console_error("Failed to open statistics file \"stats.txt\".");
        return;
    }
    for (int i = 0; i < total_mnemonics; i++) {
        const mnemonic_entry &record = cmd_inf[i];
        fprintf(stats, "****** %s group *******\n", record.name.c_str());
        for (int j = record.first; j < record.first + record.count; j++) {
            const instruction_entry &entry = command_set[j];
            if (entry.uses != 0)
                fprintf(stats, "%s %6s\t%d\n", record.name.c_str(), entry.args.c_str(),
                        (int)entry.uses);
        }
    }
    finish_output(stats);
}

// Closes every file; the outputs still open are removed, so the files they would replace stay.
void close_run(run_outputs &outputs)
{
    if (outputs.source)
        fclose(outputs.source);
    outputs.source = nullptr;
    discard_output(outputs.binary);
    discard_output(outputs.hex);
    discard_output(outputs.label_file);
    outputs.binary = outputs.hex = outputs.label_file = nullptr;
    close_getc_files();
    FILE *listing = end_listing();
    if (listing && listing == outputs.listing)
        fclose(listing);   // the listing gathered in memory for -o
    else
        discard_output(listing);
    outputs.listing = nullptr;
    free(outputs.listing_text);   // open_memstream's buffer outlives its stream
    outputs.listing_text = nullptr;
    outputs.listing_size = 0;
}

// The extension after the last dot of the file's own name, lower-cased; "" for none.
static std::string lower_extension(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot + 1);
    for (char &c : extension)
        c = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
    return extension;
}

int output_form_of(const std::string &name)
{
    static const struct {
        const char *extension;
        int form;
    } forms[] = {
        {"hex", FORM_HEX},        {"ihx", FORM_HEX},   {"8xp", FORM_TI83_PLUS},
        {"83p", FORM_TI83},       {"tap", FORM_TAPE},  {"p", FORM_ZX81},
        {"lst", FORM_LISTING},    {"lab", FORM_LABELS},
    };
    std::string extension = lower_extension(name);
    for (const auto &known : forms) {
        if (extension == known.extension)
            return known.form;
    }
    return FORM_BINARY;
}

std::string device_base_name(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The program or tape name of one device file, and "" or the message why it has none.
static std::string device_name(const output_file &file, const std::string &name,
                               std::string &device)
{
    std::string wanted = name.empty() ? device_base_name(file.name) : name;
    device.clear();
    if (file.form == FORM_TI83 || file.form == FORM_TI83_PLUS)
        return ti_program_name(wanted, device);
    if (file.form == FORM_TAPE)
        return tap_name(wanted, device);
    return "";
}

std::string check_device_names(const std::vector<output_file> &files, const std::string &name)
{
    for (const output_file &file : files) {
        std::string device;
        std::string problem = device_name(file, name, device);
        if (!problem.empty())
            return file.name + ": " + problem;
    }
    return "";
}

// What one of the existing writers puts into a stream, as bytes.
template <typename Writer> static std::string written_bytes(Writer write)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    if (!stream)
        return std::string();
    write(stream);
    fclose(stream);
    std::string bytes(text ? text : "", size);
    free(text);
    return bytes;
}

static const char PROGRAM_BANNER[] = "Tolvern's Assembler, June 2006";   // the console banner

// The image laid out at its addresses, made once when a file needs it; its overlaps are warned
// of then, at the end of the run, once whichever files need it.
struct laid_out_image {
    int made = 0;                        // image and problem are set
    std::string problem;                 // make_address_image's refusal, "" for none
    address_image image;                 // the bytes at their addresses
};

// The image encoders' texts read as a clause (they also follow "Cannot write NAME: "); as a
// warning of its own the text is a sentence like the others.
static void post_warning_sentence(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = (char)(text[0] - 'a' + 'A');
    post_warning("%s.", text.c_str());
}

static const laid_out_image &laid_out(laid_out_image &laid, uint8_t fill, int &warned)
{
    if (laid.made)
        return laid;
    laid.made = 1;
    laid.problem = make_address_image(image_segments(), fill, laid.image);
    for (const address_range &range : laid.image.overlaps) {
        if (!warned)
            post_warning_sentence(overlap_warning(range));
    }
    warned = warned || !laid.image.overlaps.empty();
    return laid;
}

// The flat image, the segments one after another.
static std::string flat_image()
{
    std::string bytes;
    for (const image_segment &segment : image_segments())
        bytes.append(segment.bytes.begin(), segment.bytes.end());
    return bytes;
}

// The bytes of one output of files, or the message why it cannot be written. Device files lay
// the image out from its lowest address with gaps of 00; a binary with --fill, with the fill.
static std::string output_bytes(const run_outputs &outputs, const output_file &file,
                                laid_out_image &filled, laid_out_image &zeroed, int &warned,
                                std::string &bytes)
{
    bytes.clear();
    if (file.form == FORM_HEX) {
        bytes = written_bytes([](FILE *f) { write_hex(f, image_segments()); });
        return "";
    }
    if (file.form == FORM_LISTING) {
        bytes.assign(outputs.listing_text ? outputs.listing_text : "", outputs.listing_size);
        return "";
    }
    if (file.form == FORM_LABELS) {
        if (total_labels != 0)
            bytes = written_bytes(write_labels);
        return "";
    }
    if (file.form == FORM_BINARY && outputs.fill < 0) {
        bytes = flat_image();
        return "";
    }
    const laid_out_image &laid = file.form == FORM_BINARY
                                     ? laid_out(filled, (uint8_t)outputs.fill, warned)
                                     : laid_out(zeroed, 0, warned);
    if (!laid.problem.empty())
        return laid.problem;
    const address_image &image = laid.image;
    if (file.form == FORM_BINARY) {
        bytes = image.bytes;
        return "";
    }
    std::string name;
    device_name(file, outputs.program_name, name);   // checked before the passes
    if (file.form == FORM_TAPE)
        return spectrum_tape(name, image.lowest, image.bytes, bytes);
    if (file.form == FORM_ZX81)
        return zx81_program(image.lowest, image.bytes, bytes);
    ti_model model = file.form == FORM_TI83 ? TI_83 : TI_83_PLUS;
    std::string problem = ti_program_file(model, name, PROGRAM_BANNER, image.bytes, bytes);
    if (problem.empty() && model == TI_83_PLUS && ti83_plus_too_long(image.bytes.size()))
        post_warning_sentence(ti83_plus_length_warning(image.bytes.size()));
    return problem;
}

// Every file of a run with -o or --fill, made in memory first: a file that cannot be made is
// reported and then none is written, so a refusal leaves every output as it was.
static void write_files(run_outputs &outputs)
{
    if (outputs.listing) {
        if (outputs.listing == tabBackup) {   // not closed by .ERROR
            flush_listing();
            list_switch(0);   // the end's warnings stay out of the listing, which is complete
        }
        fflush(outputs.listing);
    }
    laid_out_image filled, zeroed;
    int warned = 0;   // the overlaps were warned of
    std::vector<std::string> contents(outputs.files.size());
    int refused = 0;
    for (size_t i = 0; i < outputs.files.size(); i++) {
        const output_file &file = outputs.files[i];
        if (file.form == FORM_LABELS && run_stopped())
            continue;   // as the label file, not written after .ERROR
        std::string problem = output_bytes(outputs, file, filled, zeroed, warned, contents[i]);
        if (!problem.empty()) {
            post_console_error("Cannot write %s: %s.", file.name.c_str(), problem.c_str());
            refused = 1;
        }
    }
    if (refused)
        return;
    for (size_t i = 0; i < outputs.files.size(); i++) {
        if (outputs.files[i].form != FORM_LABELS || !run_stopped())
            write_output_file(outputs.files[i].name, contents[i]);
    }
    if (outputs.statistics && !run_stopped())
        write_statistics();
}

// Finishes the output, reporting a failed write; the file is null afterwards.
static void finish(FILE *&file)
{
    if (file)
        finish_output(file);
    file = nullptr;
}

// The image's files come first; the label file and the statistics follow unless .ERROR ended
// the run, and the listing, streamed in pass 2, is finished last. A run that met one of its
// own outputs as an input writes none of them, so that the file it read stays as it was.
int finish_run(run_outputs &outputs)
{
    if (met_written_file()) {
        close_run(outputs);
        return exit_status();
    }
    if (!outputs.files.empty()) {
        write_files(outputs);
        close_run(outputs);
        return exit_status();
    }
    if (outputs.binary && write_binary(outputs.binary, image_segments()) != 0)
        mark_output_failed(outputs.binary);
    if (outputs.hex && write_hex(outputs.hex, image_segments()) != 0)
        mark_output_failed(outputs.hex);
    finish(outputs.binary);
    finish(outputs.hex);
    if (!run_stopped()) {
        if (outputs.defines && total_defines != 0)
            write_defines(outputs.label_file);
        if (outputs.labels && total_labels != 0)
            write_labels(outputs.label_file);
    }
    finish(outputs.label_file);
    if (!run_stopped() && outputs.statistics)
        write_statistics();
    FILE *listing = end_listing();
    finish(listing);
    close_run(outputs);
    return exit_status();
}
