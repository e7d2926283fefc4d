/*
 * Checks that zx81_program passes an image starting at $4009 through unchanged, and that each
 * refused image gives its exact message and leaves the output string empty.
 */
#include "assembler.h"

#include <gtest/gtest.h>

TEST(Zx81Program, TheImageFromItsStart)
{
    std::string file;
    std::string memory("\x00\x0B\x00\x2A\x40", 5);   // system variables from $4009 on
    EXPECT_EQ(zx81_program(0x4009, memory, file), "");
    EXPECT_EQ(file, memory);
}

// The last length is one byte more than the 49143 that fit from $4009 to $FFFF.
static const struct {
    uint32_t start;
    size_t length;
    const char *message;
} refusals[] = {
    {0x4000, 4, "the image starts at $4000; a ZX81 program must start at $4009"},
    {0x400A, 4, "the image starts at $400A; a ZX81 program must start at $4009"},
    {0x4009, 0, "the image is empty; a ZX81 program must start at $4009"},
    {0x4009, 0x10000 - 0x4009 + 1, "the image ends beyond $FFFF; a ZX81 program cannot hold it"},
};

TEST(Zx81Program, RefusesOtherImages)
{
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.message);
        std::string file = "x";
        EXPECT_EQ(zx81_program(c.start, std::string(c.length, '\0'), file), c.message);
        EXPECT_EQ(file, "");
    }
}
