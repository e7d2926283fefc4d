/*
 * Checks that segments are laid into one run of bytes from the lowest written address to the
 * highest, with gaps filled and later segments written over earlier ones. Rewritten addresses come
 * back as overlaps, which overlap_warning turns into text. A span over MAX_IMAGE_SPAN is refused
 * with a message and leaves the image without bytes.
 */
#include "assembler.h"

#include <gtest/gtest.h>

// A literal passed as bytes ends at its first NUL, so segments holding zero bytes need brace
// lists, as in the ROM test.
static image_segment segment(int32_t start, const std::string &bytes)
{
    return {start, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

// Both ends are inclusive: a single rewritten byte has first equal to last.
struct expected_overlap {
    uint32_t first, last;
};

// Overlaps are kept per segment and per run. Three bytes over 0, 1, 4 and 5 written from address 1
// to 5 rewrite 1 and 4-5 but not 2-3, giving two stretches; neighbours 1 and 2 rewritten by
// different segments are not joined. An empty segment does not count towards lowest.
static const struct {
    const char *what;
    std::vector<image_segment> segments;
    uint8_t fill;
    uint32_t lowest;
    std::string bytes;
    std::vector<expected_overlap> overlaps;
} image_cases[] = {
    {"nothing written", {segment(0x100, "")}, 0xFF, 0, "", {}},
    {"one segment away from 0", {segment(0x8000, "\x01\x02")}, 0xFF, 0x8000, "\x01\x02", {}},
    {"a gap filled", {segment(0x8000, "\x01\x02"), segment(0x8004, "\x03")}, 0xAA, 0x8000,
     "\x01\x02\xAA\xAA\x03", {}},
    {"a lower address later", {segment(0x10, "\x01"), segment(0x0C, "\x02")}, 0xFF, 0x0C,
     "\x02\xFF\xFF\xFF\x01", {}},
    {"the later byte kept", {segment(0x100, "\x01\x02\x03\x04"), segment(0x102, "\x09\x09\x09")},
     0xFF, 0x100, "\x01\x02\x09\x09\x09", {{0x102, 0x103}}},
    {"one stretch per run of rewritten addresses",
     {segment(0, "\x01\x01"), segment(4, "\x02\x02"), segment(1, "\x03\x03\x03\x03\x03")}, 0xFF,
     0, "\x01\x03\x03\x03\x03\x03", {{1, 1}, {4, 5}}},
    {"two segments each over the first",
     {segment(0, "\x01\x01\x01\x01"), segment(1, "\x02"), segment(2, "\x03")}, 0xFF, 0,
     "\x01\x02\x03\x01", {{1, 1}, {2, 2}}},
    {"past $FFFF the addresses go on, as in Intel HEX", {segment(0xFFFE, "\x01\x02\x03")}, 0xFF,
     0xFFFE, "\x01\x02\x03", {}},
};

TEST(AddressImage, LaysBytesAtTheirAddresses)
{
    for (const auto &c : image_cases) {
        SCOPED_TRACE(c.what);
        address_image image;
        EXPECT_EQ(make_address_image(c.segments, c.fill, image), "");
        EXPECT_EQ(image.lowest, c.lowest);
        EXPECT_EQ(image.bytes, c.bytes);
        ASSERT_EQ(image.overlaps.size(), c.overlaps.size());
        for (size_t i = 0; i < c.overlaps.size(); i++) {
            EXPECT_EQ(image.overlaps[i].first, c.overlaps[i].first);
            EXPECT_EQ(image.overlaps[i].last, c.overlaps[i].last);
        }
    }
}

// The interrupt entries of a ROM stand at $0038 and $0066, not behind the reset code.
TEST(AddressImage, RomVectorsAtTheirAddresses)
{
    address_image image;
    std::vector<image_segment> rom = {{0x0000, {0xF3, 0xC3, 0x00, 0x01}},
                                      {0x0038, {0xFB, 0xED, 0x4D}},
                                      {0x0066, {0xED, 0x45}}};
    ASSERT_EQ(make_address_image(rom, 0xFF, image), "");
    // The last entry has two bytes at 0x66, so the image ends at 0x67. The gaps are 0x38 - 4 =
    // 0x34 and 0x66 - 0x3B = 0x2B bytes long.
    ASSERT_EQ(image.bytes.size(), 0x68u);
    EXPECT_EQ(image.bytes.substr(0, 4), "\xF3\xC3" + std::string(1, '\0') + "\x01");
    EXPECT_EQ(image.bytes.substr(4, 0x34), std::string(0x34, '\xFF'));
    EXPECT_EQ(image.bytes.substr(0x38, 3), "\xFB\xED\x4D");
    EXPECT_EQ(image.bytes.substr(0x3B, 0x2B), std::string(0x2B, '\xFF'));
    EXPECT_EQ(image.bytes.substr(0x66), "\xED\x45");
}

TEST(AddressImage, SpanUpToItsLimit)
{
    address_image image;
    // The span counts both end bytes, so a last byte at MAX_IMAGE_SPAN - 1 just fits.
    std::vector<image_segment> widest = {segment(0, "\x01"),
                                         segment((int32_t)(MAX_IMAGE_SPAN - 1), "\x02")};
    EXPECT_EQ(make_address_image(widest, 0, image), "");
    EXPECT_EQ(image.bytes.size(), MAX_IMAGE_SPAN);
    EXPECT_EQ(image.bytes.back(), '\x02');
}

// Addresses count as unsigned, so a start of -1 is $FFFFFFFF. In the last case the second byte
// lies past 32 bits; an end that wrapped to 0 would hide the excess.
static const struct {
    const char *what;
    std::vector<image_segment> segments;
} too_wide[] = {
    {"one byte past the limit", {segment(0, "\x01"), segment((int32_t)MAX_IMAGE_SPAN, "\x02")}},
    {"an address gone negative", {segment(0, "\x01"), segment(-1, "\x02")}},
    {"a segment running past $FFFFFFFF", {segment(-1, "\x01\x02")}},
};

TEST(AddressImage, RefusesTooWideSpans)
{
    for (const auto &c : too_wide) {
        SCOPED_TRACE(c.what);
        address_image image;
        std::string message = make_address_image(c.segments, 0, image);
        EXPECT_NE(message.find("spans more than 16M bytes"), std::string::npos) << message;
        EXPECT_TRUE(image.bytes.empty());
    }
    // The full wording is checked on the second case, picked by its position in the table.
    address_image image;
    EXPECT_EQ(make_address_image(too_wide[1].segments, 0, image),
              "the image spans more than 16M bytes, from $0000 to $FFFFFFFF; it cannot be laid "
              "out at its addresses");
}

TEST(AddressImage, OverlapWarningNamesTheRange)
{
    // Addresses have at least four hex digits and grow when needed; a range of one address gets
    // the singular wording.
    EXPECT_EQ(overlap_warning({0x38, 0x3F}),
              "the bytes $0038-$003F are written twice; the later are kept");
    EXPECT_EQ(overlap_warning({0x10000, 0x10000}),
              "the byte at $10000 is written twice; the later is kept");
}
