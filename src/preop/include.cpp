#include "assembler.h"

#include <algorithm>

// How much of a file the content test looks at; a UTF-8 sequence that begins in it may end up to
// three bytes beyond.
constexpr size_t CONTENT_TEST_BYTES = 1024;
constexpr size_t UTF8_TAIL_BYTES = 3;

// The first bytes of a file, zero-filled past its end, so header fields of a short file read 0.
struct file_head {
    std::vector<unsigned char> bytes;   // CONTENT_TEST_BYTES + UTF8_TAIL_BYTES long
    size_t read;                        // how many of them came from the file
};

// The name after #INCLUDE: between the quotes when it starts with one, else the rest of the
// line without its trailing blanks.
static std::string include_name(const char *text)
{
    if (*text == '"') {
        const char *end = strchr(text + 1, '"');
        return end ? std::string(text + 1, end) : std::string(text + 1);
    }
    std::string name = text;
    name.erase(name.find_last_not_of(" \t") + 1);
    return name;
}

static uint32_t head_field(const file_head &head, size_t offset)
{
    return head.bytes[offset] | (uint32_t)head.bytes[offset + 1] << 8;
}

// "BM" and four zero bytes where the reserved fields stand.
static int is_bitmap(const file_head &head)
{
    if (head.read < 10 || head.bytes[0] != 'B' || head.bytes[1] != 'M')
        return 0;
    return head.bytes[6] == 0 && head.bytes[7] == 0 && head.bytes[8] == 0 && head.bytes[9] == 0;
}

// The length of the well-formed UTF-8 sequence at position i of head (a lead byte C2 to F4 and
// as many continuation bytes 80 to BF as it calls for), or 0 when there is none.
static size_t utf8_sequence(const file_head &head, size_t i)
{
    unsigned char lead = head.bytes[i];
    if (lead < 0xC2 || lead > 0xF4)
        return 0;
    size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > head.read)
        return 0;
    for (size_t k = 1; k < length; k++) {
        if (head.bytes[i + k] < 0x80 || head.bytes[i + k] > 0xBF)
            return 0;
    }
    return length;
}

// Text holds a blank and none of the bytes 0 and 14 to 31, nor bytes above 145 outside
// well-formed UTF-8 sequences, among the first CONTENT_TEST_BYTES; an empty file is binary.
static int is_text(const file_head &head)
{
    int blank = 0;
    size_t tested = std::min(head.read, CONTENT_TEST_BYTES);
    for (size_t i = 0; i < tested; i++) {
        unsigned char byte = head.bytes[i];
        size_t sequence = utf8_sequence(head, i);
        if (sequence > 0) {
            i += sequence - 1;
            continue;
        }
        if (byte == 0 || (byte >= 14 && byte <= 31) || byte > 145)
            return 0;
        if (byte == ' ' || byte == '\t')
            blank = 1;
    }
    return blank;
}

// Emits the whole file as data, listed four bytes to a "bin" line.
static void include_binary(FILE *file)
{
    rewind(file);
    // the include line comes first, as for a source file, then the data lines
    int listed = list_bin_start();
    int byte;
    while ((byte = fgetc(file)) != EOF) {
        if (!pass_one)
            bin_fputc(byte);
        advance_counter(1);
    }
    fclose(file);
    list_bin_end(listed);
}

// Offsets of the BMP header fields read, each four bytes, least significant first.
constexpr size_t BMP_PIXELS = 10;        // where the pixel rows start in the file
constexpr size_t BMP_WIDTH = 18;         // pixels in a row
constexpr size_t BMP_HEIGHT = 22;        // rows

// Converts a monochrome BMP to one bit per pixel, top row first, every bit inverted. Rows are
// stored bottom up and padded to four bytes; a file that ends early gives only the bytes read.
static void include_bitmap(FILE *file, const file_head &head)
{
    size_t width = head_field(head, BMP_WIDTH);
    size_t height = head_field(head, BMP_HEIGHT);
    size_t kept = (width + 7) / 8;
    size_t stored = (kept + 3) / 4 * 4;
    std::vector<std::vector<unsigned char>> rows;
    std::vector<unsigned char> row(stored);
    size_t total = 0;
    if (kept > 0 && fseek(file, (long)head_field(head, BMP_PIXELS), SEEK_SET) == 0) {
        for (size_t r = 0; r < height; r++) {
            size_t got = fread(row.data(), 1, stored, file);
            size_t used = std::min(got, kept);
            rows.emplace_back(row.begin(), row.begin() + used);
            for (unsigned char &byte : rows.back())
                byte = (unsigned char)~byte;
            total += used;
            if (got < stored)
                break;
        }
    }
    fclose(file);
    // an include inside an expression's macro body has no output
    if (pass_one || expression_mode()) {
        advance_counter((int32_t)total);
        return;
    }
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        for (unsigned char byte : *r) {
            image_fputc(byte);
            advance_counter(1);
        }
    }
    // the note stands in the line's entry, as a fill's does, and the line's text follows it
    tabinsert("Bitmap file included successfully.");
}

// The extensions that name a source file whatever the main file's is, in any case.
static int is_source_extension(const std::string &extension)
{
    static const char *const source_extensions[] = {"asm", "z80", "s", "inc"};
    std::string lower = extension;
    for (char &c : lower)
        c = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
    for (const char *known : source_extensions) {
        if (lower == known)
            return 1;
    }
    return 0;
}

static std::vector<std::string> include_folders;   // from -I, in the order given

void set_include_folders(const std::vector<std::string> &folders)
{
    include_folders = folders;
}

// Opens a regular file by name; a device, FIFO or folder is not opened (a FIFO would wait for a
// writer, a device may never end) and sets special; a file this run writes is refused with a
// message, and special set too, as the run would read back what it is writing.
static FILE *open_regular(const std::string &name, int &special)
{
    special = is_special_file(name.c_str());
    FILE *file = special ? nullptr : open_readable(name.c_str(), "rb");
    if (file && is_written_file(file)) {
        fclose(file);
        post_error("Couldn't include %s: it is an output file of this run.", name.c_str());
        special = -1;
        return nullptr;
    }
    return file;
}

// Opens an include name from the working directory when the file is there, else from the folder
// of the file holding the #INCLUDE, so that a library's files can include each other, else from
// each -I folder in turn. Every kind of include finds its file here. path is the name it was
// opened by, the name as written when it is in none of them (then null comes back); special
// tells that path is there but no regular file (1) or one of the run's outputs (-1, reported).
static FILE *open_include(const std::string &name, std::string &path, int &special)
{
    path = name;
    FILE *file = open_regular(name, special);
    if (file || special || name.empty() || name[0] == '/')
        return file;
    std::vector<std::string> places;
    size_t slash = current_file_name.rfind('/');
    if (slash != std::string::npos)
        places.push_back(current_file_name.substr(0, slash + 1));
    for (const std::string &folder : include_folders)
        places.push_back(folder.empty() || folder.back() == '/' ? folder : folder + "/");
    for (const std::string &place : places) {
        std::string named = place + name;
        file = open_regular(named, special);
        if (file || special) {
            path = named;
            return file;
        }
    }
    return nullptr;
}

// The file an include line names, found as every kind of include finds it (file null when it
// is nowhere); 0 when the line was reported instead: no name, or no regular file.
static int named_include(char *text, std::string &name, std::string &path, FILE *&file)
{
    text = next_char(text);
    if (!text) {
        post_error("Missing filename to include.");
        return 0;
    }
    name = include_name(text);
    int special;
    file = open_include(name, path, special);
    if (special > 0)
        post_error("Couldn't include %s: it is not a regular file.", path.c_str());
    return !special;
}

// #INCLUDE: a source file by its extension or its content, else a bitmap or raw data.
void do_include(char *text)
{
    std::string name, path;
    FILE *file;
    if (!named_include(text, name, path, file))
        return;
    size_t start = extension_start(name);
    std::string extension = start == std::string::npos ? std::string() : name.substr(start);
    if (extension == current_extention || is_source_extension(extension)) {
        assemble_file(path.c_str(), file);
        return;
    }
    if (!file) {
        post_error("Couldn't find file %s.", name.c_str());
        return;
    }
    file_head head{std::vector<unsigned char>(CONTENT_TEST_BYTES + UTF8_TAIL_BYTES), 0};
    head.read = fread(head.bytes.data(), 1, head.bytes.size(), file);
    if (is_bitmap(head)) {
        include_bitmap(file, head);
        return;
    }
    if (!is_text(head)) {
        include_binary(file);
        return;
    }
    assemble_file(path.c_str(), file);
}

// #INCBIN and .INCBIN: the file as data, whatever its name and contents, found as for #INCLUDE.
void do_incbin(char *text)
{
    std::string name, path;
    FILE *file;
    if (!named_include(text, name, path, file))
        return;
    if (!file) {
        post_error("Couldn't find file %s.", name.c_str());
        return;
    }
    include_binary(file);
}
