#include "assembler.h"

int pass_one;
int32_t program_counter;

static std::vector<image_segment> segments;   // pass 2's bytes, in assembly order
// The address that continues the last segment, or NO_SEGMENT when the next byte starts one.
constexpr uint64_t NO_SEGMENT = (uint64_t)1 << 32;
static uint64_t next_address;
static int expression_depth;             // '#' lines of defines evaluated as values being run
static int image_closed;                 // the run ended early: no byte is kept any more
static int not_kept;                     // expression_depth + image_closed: bytes go nowhere
static int32_t kept_bytes;               // bytes the pass has kept, up to MAX_IMAGE_BYTES
static int image_overflowed;             // the pass has said that the image is full

void reset_image()
{
    image_closed = 0;
    begin_image_pass(1);
}

void begin_image_pass(int first)
{
    pass_one = first;
    program_counter = 0;
    segments.clear();
    next_address = NO_SEGMENT;
    expression_depth = 0;
    not_kept = image_closed;
    kept_bytes = 0;
    image_overflowed = 0;
}

void advance_counter(int32_t count)
{
    program_counter = (int32_t)((uint32_t)program_counter + (uint32_t)count);
}

void set_counter(int32_t address)
{
    program_counter = address;
    next_address = NO_SEGMENT;
}

void enter_expression_mode()
{
    expression_depth++;
    not_kept++;
}

void leave_expression_mode()
{
    expression_depth--;
    not_kept--;
}

int expression_mode()
{
    return expression_depth > 0;
}

// A byte whose address does not follow the last one (after an .ORG, a .DS or an instruction
// shorter than its entry) starts a segment, so that every byte's address is its segment's start
// plus its place. Past MAX_IMAGE_BYTES nothing is kept: a few lines of .FILL in a file that
// includes itself would otherwise make gigabytes.
int image_fputc(int byte)
{
    if (not_kept)
        return byte;
    if (kept_bytes == MAX_IMAGE_BYTES) {
        if (!image_overflowed)
            post_error("The program's image exceeds %d bytes.", MAX_IMAGE_BYTES);
        image_overflowed = 1;
        return byte;
    }
    kept_bytes++;
    if ((uint32_t)program_counter != next_address) {
        segments.push_back(image_segment{program_counter, {}});
        next_address = (uint32_t)program_counter;
    }
    segments.back().bytes.push_back((uint8_t)byte);
    next_address++;
    return byte;
}

int image_full()
{
    return kept_bytes == MAX_IMAGE_BYTES;
}

void close_image()
{
    image_closed = 1;
    not_kept++;
}

const std::vector<image_segment> &image_segments()
{
    return segments;
}
