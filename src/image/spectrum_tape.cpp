#include "assembler.h"

#include <cassert>

// Spectrum BASIC keyword tokens the loader uses.
constexpr char TOKEN_CODE = '\xAF';
constexpr char TOKEN_VAL = '\xB0';
constexpr char TOKEN_USR = '\xC0';
constexpr char TOKEN_LOAD = '\xEF';
constexpr char TOKEN_RANDOMIZE = '\xF9';
constexpr char TOKEN_CLEAR = '\xFD';
constexpr int LOADER_LINE = 10;          // the loader's one line, where it starts itself

static void put_word(std::string &bytes, uint32_t value)
{
    bytes += (char)(value & 0xFF);
    bytes += (char)(value >> 8 & 0xFF);
}

std::string tap_name(const std::string &name, std::string &tape_name)
{
    tape_name.clear();
    bool fits = !name.empty() && name.size() <= TAP_NAME_LENGTH;
    for (char c : name)
        fits = fits && c >= ' ' && c <= '~';
    if (!fits)
        return "\"" + name + "\" is no tape name: 1 to 10 printable characters";
    tape_name = name + std::string(TAP_NAME_LENGTH - name.size(), ' ');
    return "";
}

// 10 CLEAR VAL "start-1": LOAD ""CODE : RANDOMIZE USR VAL "start"
// The numbers stay text inside VAL, so the line needs no hidden five-byte forms.
static std::string loader_program(uint32_t start)
{
    std::string line;
    line += TOKEN_CLEAR;
    line += TOKEN_VAL;
    line += "\"" + std::to_string((int32_t)start - 1) + "\":";
    line += TOKEN_LOAD;
    line += "\"\"";
    line += TOKEN_CODE;
    line += ':';
    line += TOKEN_RANDOMIZE;
    line += TOKEN_USR;
    line += TOKEN_VAL;
    line += "\"" + std::to_string(start) + "\"\r";
    std::string program;
    program += (char)(LOADER_LINE >> 8);   // the line number is stored high byte first
    program += (char)(LOADER_LINE & 0xFF);
    put_word(program, (uint32_t)line.size());
    return program + line;
}

// One tape block: its length, the flag, the payload and the XOR of flag and payload.
static void put_block(std::string &file, char flag, const std::string &payload)
{
    put_word(file, (uint32_t)payload.size() + 2);
    char check = flag;
    for (char c : payload)
        check ^= c;
    file += flag + payload + check;
}

// type, name, data length, param1, param2
static std::string tape_header(int type, const std::string &tape_name, uint32_t length,
                               uint32_t param1, uint32_t param2)
{
    std::string header(1, (char)type);
    header += tape_name;
    put_word(header, length);
    put_word(header, param1);
    put_word(header, param2);
    return header;
}

std::string spectrum_tape(const std::string &tape_name, uint32_t start, const std::string &code,
                          std::string &file)
{
    assert(tape_name.size() == TAP_NAME_LENGTH);
    file.clear();
    // the block length counts the flag and the check byte in 16 bits too
    if (start + (uint64_t)code.size() > 0x10000 || code.size() > 0xFFFD)
        return "the image does not lie within $0000-$FFFF; a Spectrum tape cannot hold it";
    std::string program = loader_program(start);
    std::string loader = tape_header(0, tape_name, (uint32_t)program.size(), LOADER_LINE,
                                     (uint32_t)program.size());   // no variables after it
    put_block(file, '\0', loader);
    put_block(file, '\xFF', program);
    put_block(file, '\0', tape_header(3, tape_name, (uint32_t)code.size(), start, 0x8000));
    put_block(file, '\xFF', code);
    return "";
}
