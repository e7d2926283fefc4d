#include "assembler.h"

int write_binary(FILE *file, const std::vector<image_segment> &segments)
{
    for (const image_segment &segment : segments) {
        if (!segment.bytes.empty() &&
            fwrite(segment.bytes.data(), 1, segment.bytes.size(), file) != segment.bytes.size())
            return 1;
    }
    return 0;
}
