/*
 * Wraps machine code as a TI-83 or TI-83 Plus program file: signature, comment, one variable entry
 * and a checksum. The name must already have passed through ti_program_name, which puts it in
 * capitals and checks it. Errors come back as text, and an empty string means success.
 */
#include "assembler.h"

#include <cassert>

// Bytes of the variable entry's header after its length field: data length, type, name,
// then version and flag on the TI-83 Plus.
static size_t entry_header_length(ti_model model)
{
    return model == TI_83_PLUS ? 13 : 11;
}

static void put_word(std::string &file, size_t value)
{
    file += (char)(value & 0xFF);
    file += (char)(value >> 8 & 0xFF);
}

std::string ti_program_name(const std::string &name, std::string &program_name)
{
    program_name.clear();
    for (char c : name)
        program_name += c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
    bool fits = !program_name.empty() && program_name.size() <= TI_NAME_LENGTH &&
                program_name[0] >= 'A' && program_name[0] <= 'Z';
    for (char c : program_name)
        fits = fits && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    if (fits)
        return "";
    program_name.clear();
    return "\"" + name + "\" is no TI program name: 1 to 8 letters and digits, the first a letter";
}

std::string ti_program_file(ti_model model, const std::string &program_name,
                            const std::string &comment, const std::string &code, std::string &file)
{
    assert(!program_name.empty() && program_name.size() <= TI_NAME_LENGTH);
    file.clear();
    // On the TI-83 Plus 2 + 13 + 2 + 2 = 19, leaving 65516 bytes for code; more would overflow the
    // 16-bit section length.
    size_t overhead = 2 + entry_header_length(model) + 2 + 2;   // section bytes besides the code
    if (code.size() > 0xFFFF - overhead)
        return "the program has " + std::to_string(code.size()) +
               " bytes; a TI program file holds at most " + std::to_string(0xFFFF - overhead);
    size_t data_length = code.size() + 2;   // the program length word and the code
    file = model == TI_83_PLUS ? "**TI83F*" : "**TI83**";
    file += "\x1A\x0A";
    file += '\0';
    // Only the first line of the comment is kept, cut to the field's width and padded with zeros
    // below, so that what follows stays at fixed offsets.
    std::string note = comment.substr(0, comment.find('\n')).substr(0, TI_COMMENT_LENGTH);
    file += note + std::string(TI_COMMENT_LENGTH - note.size(), '\0');
    put_word(file, overhead + code.size());

    // The checksum starts here, after the section length word, so signature, comment and that
    // length are not summed.
    size_t entry = file.size();
    put_word(file, entry_header_length(model));
    put_word(file, data_length);
    file += '\x06';   // a protected program, as assembly programs are shipped
    file += program_name + std::string(TI_NAME_LENGTH - program_name.size(), '\0');
    if (model == TI_83_PLUS)
        file += std::string(2, '\0');   // version and flag
    // The data length stands a second time, after the entry header; it is 2 more than the code
    // size, which follows it.
    put_word(file, data_length);
    put_word(file, code.size());
    file += code;

    unsigned sum = 0;
    for (size_t i = entry; i < file.size(); i++)
        sum += (uint8_t)file[i];
    put_word(file, sum & 0xFFFF);
    return "";
}

bool ti83_plus_too_long(size_t code_bytes)
{
    return code_bytes > TI83_PLUS_RUN_BYTES;
}

std::string ti83_plus_length_warning(size_t code_bytes)
{
    return "the program has " + std::to_string(code_bytes) + " bytes of code; the TI-83 Plus " +
           "runs at most " + std::to_string(TI83_PLUS_RUN_BYTES) + " from user memory";
}
