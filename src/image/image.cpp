#include "assembler.h"

int pass_one;
int32_t program_counter;

static std::vector<image_segment> segments;   // pass 2's bytes, in assembly order
// The address that continues the last segment, or NO_SEGMENT when the next byte starts one.
constexpr uint64_t NO_SEGMENT = (uint64_t)1 << 32;
static uint64_t next_address;
// Where the .DS bytes counted in reserved_count begin: the end of the last segment, or the
// address of the program's start or of an .ORG; NO_SEGMENT when what follows is no reservation.
static uint64_t reserve_start;
static int64_t reserved_count;           // bytes reserved by .DS from reserve_start on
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
    reserve_start = 0;
    reserved_count = 0;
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
    reserve_start = (uint32_t)address;
    reserved_count = 0;
}

// A reservation counts only while it goes on from where the bytes (or the .ORG) left off;
// moving back, or a gap of another kind in between, leaves it a plain gap.
void reserve_counter(int32_t count)
{
    if (count < 0 || reserve_start == NO_SEGMENT ||
        (uint32_t)(reserve_start + (uint64_t)reserved_count) != (uint32_t)program_counter) {
        reserve_start = NO_SEGMENT;
        reserved_count = 0;
    } else {
        reserved_count += count;
    }
    advance_counter(count);
}

// The bytes reserved right before a segment starting at program_counter: 0 unless .DS reserved
// up to here. A reservation larger than the image could hold stays a gap, said in a warning.
static int32_t reserved_before()
{
    if (reserve_start == NO_SEGMENT || reserved_count == 0 ||
        (uint32_t)(reserve_start + (uint64_t)reserved_count) != (uint32_t)program_counter)
        return 0;
    if (reserved_count > (int64_t)MAX_IMAGE_SPAN) {
        post_warning("Reserved space of %lld bytes is larger than %u; not written as zeros.",
                     (long long)reserved_count, MAX_IMAGE_SPAN);
        return 0;
    }
    return (int32_t)reserved_count;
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
// plus its place; the segment records the .DS bytes right before it. Past MAX_IMAGE_BYTES
// nothing is kept: a few lines of .FILL in a file that includes itself would otherwise make
// gigabytes.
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
        segments.push_back(image_segment{program_counter, {}, reserved_before()});
        next_address = (uint32_t)program_counter;
    }
    segments.back().bytes.push_back((uint8_t)byte);
    next_address++;
    reserve_start = next_address;
    reserved_count = 0;
    return byte;
}

int image_write(const uint8_t *bytes, size_t count)
{
    if (not_kept || count == 0)
        return 1;
    // bytes that meet the limit, or run past the top address and start a segment at 0, go one
    // at a time, so that the message or the new segment falls where it does for single bytes
    if (count > (size_t)(MAX_IMAGE_BYTES - kept_bytes) ||
        (uint64_t)(uint32_t)program_counter + count > NO_SEGMENT)
        return 0;
    kept_bytes += (int32_t)count;
    if ((uint32_t)program_counter != next_address) {
        segments.push_back(image_segment{program_counter, {}, reserved_before()});
        next_address = (uint32_t)program_counter;
    }
    std::vector<uint8_t> &kept = segments.back().bytes;
    kept.insert(kept.end(), bytes, bytes + count);
    next_address += count;
    reserve_start = next_address;
    reserved_count = 0;
    return 1;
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
