#include "assembler.h"

// Reserved bytes are written as zeros, so that the bytes after them keep their offsets.
static int write_zeros(FILE *file, int32_t count)
{
    static const uint8_t zeros[4096] = {};
    while (count > 0) {
        size_t chunk = count < (int32_t)sizeof zeros ? (size_t)count : sizeof zeros;
        if (fwrite(zeros, 1, chunk, file) != chunk)
            return 1;
        count -= (int32_t)chunk;
    }
    return 0;
}

int write_binary(FILE *file, const std::vector<image_segment> &segments)
{
    for (const image_segment &segment : segments) {
        if (write_zeros(file, segment.reserved))
            return 1;
        if (!segment.bytes.empty() &&
            fwrite(segment.bytes.data(), 1, segment.bytes.size(), file) != segment.bytes.size())
            return 1;
    }
    return 0;
}
