#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

struct ImageTest : ::testing::Test {
    void SetUp() override
    {
        reset_state();
        begin_image_pass(0);
    }
    void TearDown() override { reset_state(); }
};

static void emit(std::initializer_list<int> bytes)
{
    for (int byte : bytes) {
        image_fputc(byte);
        advance_counter(1);
    }
}

// A segment starts at the first byte, after each .ORG that is followed by bytes, and where the
// address jumps (.DS); an .ORG with nothing after it leaves no segment.
TEST_F(ImageTest, SegmentsStartAtOrgsAndGaps)
{
    set_counter(0x100);
    emit({1, 2});
    set_counter(0x8000);
    set_counter(0x102);   // back where the last segment ends: still a new one
    emit({3});
    advance_counter(4);   // .DS 4
    emit({4, 5});
    const std::vector<image_segment> &segments = image_segments();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].start, 0x100);
    EXPECT_EQ(segments[0].bytes, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(segments[1].start, 0x102);
    EXPECT_EQ(segments[1].bytes, (std::vector<uint8_t>{3}));
    EXPECT_EQ(segments[2].start, 0x107);
    EXPECT_EQ(segments[2].bytes, (std::vector<uint8_t>{4, 5}));
}

// Expression mode and a closed image keep nothing; pass 1's image is emptied by pass 2.
TEST_F(ImageTest, BytesOutsideTheImageAreNotKept)
{
    enter_expression_mode();
    emit({9});
    leave_expression_mode();
    emit({1});
    close_image();
    emit({2});
    ASSERT_EQ(image_segments().size(), 1u);
    EXPECT_EQ(image_segments()[0].start, 1);
    EXPECT_EQ(image_segments()[0].bytes, (std::vector<uint8_t>{1}));
    reset_image();
    begin_image_pass(0);
    emit({3});
    EXPECT_EQ(image_segments()[0].bytes, (std::vector<uint8_t>{3}));
}

static std::string written(int (*writer)(FILE *, const std::vector<image_segment> &),
                           const std::vector<image_segment> &segments)
{
    FILE *file = tmpfile();
    EXPECT_EQ(writer(file, segments), 0);
    rewind(file);
    std::string text;
    int c;
    while ((c = fgetc(file)) != EOF)
        text.push_back((char)c);
    fclose(file);
    return text;
}

TEST(ImageWriters, BinaryIsTheBytesInOrder)
{
    std::vector<image_segment> segments = {{0x8000, {1, 2}}, {0x10, {}}, {0x10, {3}}};
    EXPECT_EQ(written(write_binary, segments), std::string("\x01\x02\x03", 3));
}

// Records split at 16 bytes, at a jump of the address and at a 64K boundary, where a type 04
// record sets the high address bits (the records the program writes for this image).
TEST(ImageWriters, HexSplitsRecords)
{
    std::vector<image_segment> segments = {{0xFFFE, {0xAA, 0xBB, 0xCC}}, {0x20, {0x01}}};
    EXPECT_EQ(written(write_hex, segments), ":02FFFE00AABB9C\n"
                                            ":020000040001F9\n"
                                            ":01000000CC33\n"
                                            ":020000040000FA\n"
                                            ":0100200001DE\n"
                                            ":00000001FF\n");
}
