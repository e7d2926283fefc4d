/*
 * Accepts code as a ZX81 program file, byte for byte, only if it is not empty, starts at the
 * required address and ends within 64K.
 */
#include "assembler.h"

std::string zx81_program(uint32_t start, const std::string &code, std::string &file)
{
    file.clear();
    if (code.empty())
        return "the image is empty; a ZX81 program must start at $4009";
    if (start != ZX81_PROGRAM_START) {
        char text[80];
        snprintf(text, sizeof text, "the image starts at $%04X; a ZX81 program must start at $4009",
                 (unsigned)start);
        return text;
    }
    // Code whose last byte is at $FFFF sums to exactly 0x10000 and still fits.
    if (start + (uint64_t)code.size() > 0x10000)
        return "the image ends beyond $FFFF; a ZX81 program cannot hold it";
    file = code;   // the source makes the system variables, the BASIC and the display itself
    return "";
}
