#include "assembler.h"

int32_t program_counter;

static std::vector<image_segment> segments;   // pass 2's bytes, in assembly order
static int segment_ended;                // an .ORG came: the next byte starts a segment
static int expression_depth;             // '#' lines of defines evaluated as values being run
static int image_closed;                 // the run ended early: no byte is kept any more

void reset_image_pass()
{
    program_counter = 0;
    segments.clear();
    segment_ended = 0;
    expression_depth = 0;
}

void advance_counter(int32_t count)
{
    program_counter = (int32_t)((uint32_t)program_counter + (uint32_t)count);
}

void set_counter(int32_t address)
{
    program_counter = address;
    segment_ended = 1;
}

void enter_expression_mode()
{
    expression_depth++;
}

void leave_expression_mode()
{
    expression_depth--;
}

int expression_mode()
{
    return expression_depth > 0;
}

// A byte whose address does not follow the last one (after an .ORG, a .DS or an instruction
// shorter than its entry) starts a segment, so that every byte's address is its segment's start
// plus its place.
int image_fputc(int byte)
{
    if (expression_depth > 0 || image_closed)
        return byte;
    if (segment_ended || segments.empty() ||
        (uint32_t)segments.back().start + (uint32_t)segments.back().bytes.size() !=
            (uint32_t)program_counter) {
        segments.push_back(image_segment{program_counter, {}});
        segment_ended = 0;
    }
    segments.back().bytes.push_back((uint8_t)byte);
    return byte;
}

void close_image()
{
    image_closed = 1;
}

const std::vector<image_segment> &image_segments()
{
    return segments;
}
