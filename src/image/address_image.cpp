/*
 * Lays the assembled segments out as one flat block of bytes, from the lowest address written to
 * the highest, with gaps holding the fill byte. The bounds are found first, so that a span too
 * large is refused before any memory is taken; the segments are then copied in order, so a later
 * byte replaces an earlier one, and each doubly written stretch is recorded for a warning.
 */
#include "assembler.h"

#include <algorithm>

// The lowest and the one-past-highest address the segments write. A segment running past
// $FFFFFFFF goes on at 0, as program_counter does, so it touches both ends.
static void image_bounds(const std::vector<image_segment> &segments, uint64_t &low, uint64_t &end)
{
    low = UINT64_MAX;
    end = 0;
    for (const image_segment &s : segments) {
        if (s.bytes.empty())
            continue;
        uint64_t first = (uint32_t)s.start;
        low = std::min(low, first);
        end = std::max(end, first + s.bytes.size());
        if (end > (uint64_t)UINT32_MAX + 1)
            low = 0, end = (uint64_t)UINT32_MAX + 1;
    }
}

static std::string hex_address(uint32_t address)
{
    char text[16];
    snprintf(text, sizeof text, "$%04X", (unsigned)address);
    return text;
}

std::string make_address_image(const std::vector<image_segment> &segments, uint8_t fill,
                               address_image &image)
{
    image = address_image{};
    uint64_t low, end;
    image_bounds(segments, low, end);
    // A segment with bytes ends at 1 or higher, so 0 means there are none: an empty image, not an
    // error.
    if (end == 0)
        return "";
    if (end - low > MAX_IMAGE_SPAN)
        return "the image spans more than 16M bytes, from " + hex_address((uint32_t)low) +
               " to " + hex_address((uint32_t)(end - 1)) + "; it cannot be laid out at its addresses";
    image.lowest = (uint32_t)low;
    image.bytes.assign(end - low, (char)fill);
    std::vector<bool> written(end - low);
    for (const image_segment &s : segments) {
        size_t at = (uint32_t)s.start - image.lowest;
        bool in_overlap = false;   // the last byte of this segment fell on a written one
        for (size_t i = 0; i < s.bytes.size(); i++, at++) {
            if (written[at] && in_overlap)
                image.overlaps.back().last++;
            else if (written[at])
                image.overlaps.push_back({image.lowest + (uint32_t)at, image.lowest + (uint32_t)at});
            // Must be read before the byte is marked, or each byte would look like an overlap.
            // Segments at $8000 and $8002 of four bytes each give one range, $8002-$8003.
            in_overlap = written[at];
            written[at] = true;
            image.bytes[at] = (char)s.bytes[i];
        }
    }
    return "";
}

std::string overlap_warning(const address_range &range)
{
    if (range.first == range.last)
        return "the byte at " + hex_address(range.first) + " is written twice; the later is kept";
    return "the bytes " + hex_address(range.first) + "-" + hex_address(range.last) +
           " are written twice; the later are kept";
}
