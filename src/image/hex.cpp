#include "assembler.h"

// Intel HEX: at most this many data bytes to a record.
constexpr size_t HEX_RECORD_BYTES = 16;
constexpr int HEX_DATA = 0;              // record types
constexpr int HEX_END = 1;
constexpr int HEX_UPPER_ADDRESS = 4;     // the high 16 address bits of the records that follow

// The records being written.
struct hex_writer {
    FILE *file;                          // the Intel HEX file
    std::vector<uint8_t> record;         // data bytes collected for the next record
    uint32_t record_address;             // address of its first byte
    uint32_t upper_address;              // high 16 address bits the records are read under
};

// ":", count, address, type, data, and the checksum that makes all the record's bytes sum to 0.
static void write_record(FILE *hex_file, int type, uint32_t address, const uint8_t *data,
                         size_t count)
{
    unsigned sum = (unsigned)count + (address >> 8) + (address & 0xFF) + (unsigned)type;
    fprintf(hex_file, ":%02X%04X%02X", (unsigned)count, (unsigned)address, (unsigned)type);
    for (size_t i = 0; i < count; i++) {
        fprintf(hex_file, "%02X", (unsigned)data[i]);
        sum += data[i];
    }
    fprintf(hex_file, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
}

// The collected bytes as one data record, after a type 04 record when their high 16 address
// bits differ from the last ones set.
static void flush_record(hex_writer &hex)
{
    if (hex.record.empty())
        return;
    uint32_t upper = hex.record_address >> 16;
    if (upper != hex.upper_address) {
        uint8_t bits[2] = {(uint8_t)(upper >> 8), (uint8_t)upper};
        write_record(hex.file, HEX_UPPER_ADDRESS, 0, bits, 2);
        hex.upper_address = upper;
    }
    write_record(hex.file, HEX_DATA, hex.record_address & 0xFFFF, hex.record.data(),
                 hex.record.size());
    hex.record.clear();
}

// A record holds bytes of consecutive addresses within one 64K block.
static void hex_byte(hex_writer &hex, uint32_t address, int byte)
{
    std::vector<uint8_t> &record = hex.record;
    if (!record.empty() && (address != hex.record_address + record.size() ||
                            record.size() == HEX_RECORD_BYTES || (address & 0xFFFF) == 0))
        flush_record(hex);
    if (record.empty())
        hex.record_address = address;
    record.push_back((uint8_t)byte);
}

int write_hex(FILE *file, const std::vector<image_segment> &segments)
{
    hex_writer hex{file, {}, 0, 0};
    for (const image_segment &segment : segments) {
        uint32_t address = (uint32_t)segment.start;
        for (uint8_t byte : segment.bytes)
            hex_byte(hex, address++, byte);
    }
    flush_record(hex);
    write_record(file, HEX_END, 0, nullptr, 0);
    return ferror(file) ? 1 : 0;
}
