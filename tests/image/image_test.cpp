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

// A segment records the .DS bytes right before it, counted from the last segment's end or from
// the .ORG; other gaps, a move back and a reservation before an .ORG record none.
TEST_F(ImageTest, SegmentsRecordTheBytesReservedBeforeThem)
{
    reserve_counter(2);   // at the program's start
    emit({1});
    reserve_counter(3);
    reserve_counter(1);
    emit({2});
    advance_counter(1);   // the rest of an instruction shorter than its entry
    reserve_counter(2);
    emit({3});
    reserve_counter(5);
    set_counter(0x200);
    reserve_counter(1);
    emit({4});
    reserve_counter(4);
    reserve_counter(-2);
    emit({5});
    const std::vector<image_segment> &segments = image_segments();
    ASSERT_EQ(segments.size(), 5u);
    EXPECT_EQ(segments[0].start, 2);
    EXPECT_EQ(segments[0].reserved, 2);
    EXPECT_EQ(segments[1].start, 7);
    EXPECT_EQ(segments[1].reserved, 4);
    EXPECT_EQ(segments[2].start, 11);
    EXPECT_EQ(segments[2].reserved, 0);
    EXPECT_EQ(segments[3].start, 0x201);
    EXPECT_EQ(segments[3].reserved, 1);
    EXPECT_EQ(segments[4].start, 0x204);
    EXPECT_EQ(segments[4].reserved, 0);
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

// Runs of bytes keep the segments that the same bytes one at a time keep.
TEST_F(ImageTest, WrittenRunsMakeTheSegmentsOfSingleBytes)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    reserve_counter(2);
    EXPECT_EQ(image_write(bytes, 2), 1);
    EXPECT_EQ(program_counter, 2);   // the caller moves on
    advance_counter(2);
    EXPECT_EQ(image_write(bytes + 2, 1), 1);
    advance_counter(1);
    advance_counter(3);   // a gap
    EXPECT_EQ(image_write(bytes + 3, 2), 1);
    advance_counter(2);
    EXPECT_EQ(image_write(bytes, 0), 1);
    const std::vector<image_segment> &segments = image_segments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].start, 2);
    EXPECT_EQ(segments[0].reserved, 2);
    EXPECT_EQ(segments[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(segments[1].start, 8);
    EXPECT_EQ(segments[1].reserved, 0);
    EXPECT_EQ(segments[1].bytes, (std::vector<uint8_t>{4, 5}));
}

// A run that would fill the image or pass the top address is handed back, nothing kept, to go
// one byte at a time; a run in expression mode is taken and not kept.
TEST_F(ImageTest, WrittenRunsAtTheLimitsGoByteByByte)
{
    const uint8_t bytes[] = {1, 2};
    set_counter(-1);
    EXPECT_EQ(image_write(bytes, 2), 0);
    EXPECT_EQ(image_write(bytes, 1), 1);
    set_counter(0);
    enter_expression_mode();
    EXPECT_EQ(image_write(bytes, 2), 1);
    leave_expression_mode();
    ASSERT_EQ(image_segments().size(), 1u);
    EXPECT_EQ(image_segments()[0].start, -1);
    std::vector<uint8_t> fill(MAX_IMAGE_BYTES - 2, 0);
    EXPECT_EQ(image_write(fill.data(), fill.size()), 1);
    EXPECT_EQ(image_write(bytes, 2), 0);
    EXPECT_EQ(image_full(), 0);
    EXPECT_EQ(image_write(bytes, 1), 1);
    EXPECT_EQ(image_full(), 1);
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

// Reserved bytes are zeros before their segment's bytes in the flat binary, and no record in
// the Intel HEX file; a reservation larger than the zeros buffer is written whole.
TEST(ImageWriters, ReservedBytesAreZerosInTheBinaryOnly)
{
    std::vector<image_segment> segments = {{0x100, {1}}, {0x103, {2}, 2}, {0x2000, {3}, 0x1EFC}};
    EXPECT_EQ(written(write_binary, segments),
              std::string("\x01\0\0\x02", 4) + std::string(0x1EFC, '\0') + "\x03");
    EXPECT_EQ(written(write_hex, segments), ":0101000001FD\n"
                                            ":0101030002F9\n"
                                            ":0120000003DC\n"
                                            ":00000001FF\n");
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
