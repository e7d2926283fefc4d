#include "assembler.h"

// Intel HEX: at most this many data bytes to a record.
constexpr size_t HEX_RECORD_BYTES = 16;

static FILE *hex_file;                   // the Intel HEX file under -H, else null
static std::vector<uint8_t> record;      // data bytes collected for the next record
static uint32_t record_address;          // address of its first byte
static uint32_t upper_address;           // high 16 address bits the records are read under

// ":", count, address, type, data, and the checksum that makes all the record's bytes sum to 0.
static void write_record(int type, uint32_t address, const uint8_t *data, size_t count)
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
static void flush_record()
{
    if (record.empty())
        return;
    uint32_t upper = record_address >> 16;
    if (upper != upper_address) {
        uint8_t bits[2] = {(uint8_t)(upper >> 8), (uint8_t)upper};
        write_record(4, 0, bits, 2);
        upper_address = upper;
    }
    write_record(0, record_address & 0xFFFF, record.data(), record.size());
    record.clear();
}

// A record holds bytes of consecutive addresses within one 64K block.
static void hex_byte(uint32_t address, int byte)
{
    if (!record.empty() && (address != record_address + record.size() ||
                            record.size() == HEX_RECORD_BYTES || (address & 0xFFFF) == 0))
        flush_record();
    if (record.empty())
        record_address = address;
    record.push_back((uint8_t)byte);
}

static int expression_depth;             // '#' lines of defines evaluated as values being run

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

int image_fputc(int byte)
{
    if (expression_depth > 0)
        return byte;
    putc_unlocked(byte, output_file);
    if (hex_file)
        hex_byte((uint32_t)program_counter, byte);
    return byte;
}

void start_hex(FILE *file)
{
    hex_file = file;
    record.clear();
    upper_address = 0;
}

void end_hex()
{
    if (!hex_file)
        return;
    flush_record();
    write_record(1, 0, nullptr, 0);
    fclose(hex_file);
    hex_file = nullptr;
}
