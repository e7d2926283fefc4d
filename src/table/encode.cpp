#include "assembler.h"

void check_field(int32_t value, int size)
{
    if (pass_one)
        return;
    if (size == 1 && (value < -128 || value > 255))
        post_warning("Value %d does not fit in a byte; $%02X written.", value, value & 0xFF);
    else if (size == 2 && (value < -32768 || value > 65535))
        post_warning("Value %d does not fit in a word; $%04X written.", value, value & 0xFFFF);
}

// Value of a capture; an empty one is reported and counts as 0.
static int32_t capture_value(const capture_text &capture, int entry, int mnemonic,
                             const char *statement)
{
    if (capture.empty()) {
        post_error("%s is missing an argument relative to to %s %s", statement,
                   cmd_inf[mnemonic].name.c_str(), command_set[entry].args.c_str());
        return 0;
    }
    return parse_string(capture.c_str());
}

// The bytes of one instruction: at most its length, 255, or four opcode bytes and two more. It
// lives on the stack, as evaluating an operand can assemble other instructions (a define's
// contents may include a file).
struct instruction_bytes {
    uint8_t byte[256];
    size_t count;
};

static void add_byte(instruction_bytes &bytes, int value)
{
    if (bytes.count < sizeof bytes.byte / sizeof bytes.byte[0])
        bytes.byte[bytes.count++] = (uint8_t)value;
}

// One operand under the entry's rule, added to the opcode bytes in bytes.
static void encode_one(instruction_bytes &bytes, const instruction_entry &e, int32_t value,
                       const capture_text &capture)
{
    size_t opcode_bytes = bytes.count;
    switch (e.rule) {
    case RULE_ZIX:
        if (value < -128 || value > 127)
            post_error("IX/IY offset %s exceeded relative range.", capture.c_str());
        value &= 0xFF;
        // a displacement, then the byte after it alone when the entry has room for one
        [[fallthrough]];
    case RULE_NOP:
        // a displacement was checked against its own range above
        if (e.rule == RULE_NOP)
            check_field(value, (size_t)e.nbytes - 1 == opcode_bytes ? 1 : 2);
        add_byte(bytes, e.or_low | (value & 0xFF));
        if ((size_t)e.nbytes - 1 != opcode_bytes)
            add_byte(bytes, e.or_high | ((value >> 8) & 0xFF));
        break;
    case RULE_ZBIT:
        if (value < 0 || value > 7)
            post_error("Value %d is outside of possible bit range 0-7.", value);
        if (bytes.count > 0)
            bytes.byte[bytes.count - 1] |= (uint8_t)((value & 7) << 3);
        break;
    case RULE_R1: {
        // relative to the address after a two-byte instruction
        int32_t distance = (int32_t)((uint32_t)value - (uint32_t)program_counter - 2);
        if (distance > 127)
            post_error("Distance to %s exceeded relative jump range by %d bytes.",
                       capture.c_str(), distance - 127);
        else if (distance < -128)
            post_error("Distance to %s exceeded relative jump range by %d bytes.",
                       capture.c_str(), (int32_t)((uint32_t)-128 - (uint32_t)distance));
        add_byte(bytes, distance & 0xFF);
        break;
    }
    }
}

// Two operands: a bit number and a displacement for ZBIT and R1, two bytes otherwise. The bit
// number is ORed into three bits of the or byte, not a field of its own, so only the byte
// fields are checked.
static void encode_two(instruction_bytes &bytes, const instruction_entry &e,
                       const operand_captures &captures)
{
    if (e.rule == RULE_ZBIT || e.rule == RULE_R1) {
        int32_t displacement = parse_string(captures[1].c_str());
        int32_t bit = parse_string(captures[0].c_str());
        check_field(displacement, 1);
        add_byte(bytes, (displacement & 0xFF) | e.or_low);
        add_byte(bytes, ((bit & 7) << 3) | e.or_high);
        return;
    }
    int32_t first = parse_string(captures[0].c_str());
    int32_t second = parse_string(captures[1].c_str());
    check_field(first, 1);
    check_field(second, 1);
    add_byte(bytes, first & 0xFF);
    add_byte(bytes, second & 0xFF);
}

void encode_instruction(int entry, int mnemonic,
                        const operand_captures &captures, const char *statement)
{
    const instruction_entry &e = command_set[entry];
    int32_t length = e.nbytes;
    if (pass_one) {
        advance_counter(length);
        return;
    }
    uint32_t opcode = (uint32_t)e.opcode;
    instruction_bytes bytes;
    bytes.count = 0;
    if (captures.empty()) {
        for (int j = 0; j < length; j++)
            add_byte(bytes, j < 4 ? (opcode >> (8 * j)) & 0xFF : 0);
    } else {
        for (int j = 0; j < 4 && ((opcode >> (8 * j)) & 0xFF) != 0; j++)
            add_byte(bytes, (opcode >> (8 * j)) & 0xFF);
        if (captures.size() == 1)
            encode_one(bytes, e, capture_value(captures[0], entry, mnemonic, statement),
                       captures[0]);
        else
            encode_two(bytes, e, captures);
    }
    // each byte is emitted at its own address; the entry's length decides where the next
    // statement starts
    tfwrite(bytes.byte, bytes.count);
    if (!captures.empty())
        count_use(entry, mnemonic);
    advance_counter(length - (int32_t)bytes.count);
}
