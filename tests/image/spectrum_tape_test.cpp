/*
 * Checks tap_name and spectrum_tape by taking the generated .tap apart again. read_tape splits the
 * file into flagged, checksummed blocks, list_basic turns the loader's tokens back into a listing,
 * and header builds the 17 bytes a header block should hold, so whole blocks can be compared. A
 * good tape has four of them: program header, program, code header, code. Further tests fix the
 * loader byte for byte, the refusals at the 16-bit limits, and how tzxlist reads the result.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

static const struct {
    const char *name;
    const char *tape_name;   // "" when refused
} name_cases[] = {
    {"hello", "hello     "},
    {"Game 2", "Game 2    "},
    {"ABCDEFGHIJ", "ABCDEFGHIJ"},
    {"ABCDEFGHIJK", ""},      // eleven characters
    {"", ""},
    {"tab\there", ""},
};

TEST(TapName, SpacePadsToTenCharacters)
{
    for (const auto &c : name_cases) {
        SCOPED_TRACE(c.name);
        // Starts non-empty so that a refused name must be seen to clear it.
        std::string tape_name = "x";
        std::string message = tap_name(c.name, tape_name);
        EXPECT_EQ(tape_name, c.tape_name);
        if (*c.tape_name)
            EXPECT_EQ(message, "");
        else
            EXPECT_EQ(message,
                      "\"" + std::string(c.name) + "\" is no tape name: 1 to 10 printable characters");
    }
}

// Words are low byte first: 13 00 gives 19, the length of a header block. The casts keep a byte of
// $80 or more from being sign-extended where char is signed.
static unsigned word_at(const std::string &bytes, size_t at)
{
    return (uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8;
}

struct tape_block {
    int flag;
    std::string payload;
};

// Splits a .tap into its blocks, checking each one's length and XOR.
static std::vector<tape_block> read_tape(const std::string &file)
{
    std::vector<tape_block> blocks;
    size_t at = 0;
    while (at < file.size()) {
        EXPECT_LE(at + 2, file.size());
        size_t length = word_at(file, at);
        EXPECT_GE(length, 2u);
        EXPECT_LE(at + 2 + length, file.size());
        // The expectations above only record a failure, so this stops a bad length from driving
        // the reads below past the end. A length under 2 has no room for flag and XOR.
        if (length < 2 || at + 2 + length > file.size())
            break;
        uint8_t check = 0;
        for (size_t i = 0; i < length; i++)
            check ^= (uint8_t)file[at + 2 + i];
        EXPECT_EQ(check, 0) << "block " << blocks.size();   // the last byte is the XOR of the rest
        // The stored length counts the flag and the XOR byte too, so a header's 19 leaves a
        // payload of 17.
        blocks.push_back({(uint8_t)file[at + 2], file.substr(at + 3, length - 2)});
        at += 2 + length;
    }
    return blocks;
}

// The keywords of the Spectrum character set the loader may hold; commands are listed with a
// space before them (unless one is there already), functions without, both with one after.
static const std::map<uint8_t, std::pair<const char *, bool>> keywords = {
    {0xAF, {"CODE", false}}, {0xB0, {"VAL", false}},       {0xC0, {"USR", false}},
    {0xEF, {"LOAD", true}},  {0xF9, {"RANDOMIZE", true}}, {0xFD, {"CLEAR", true}},
};

// A stored BASIC program as the Spectrum lists it, one text line per program line.
static std::string list_basic(const std::string &program)
{
    std::string text;
    size_t at = 0;
    while (at + 4 <= program.size()) {
        unsigned number = (uint8_t)program[at] << 8 | (uint8_t)program[at + 1];
        size_t length = word_at(program, at + 2);
        std::string line = program.substr(at + 4, length);
        EXPECT_EQ(line.back(), '\x0D');
        std::string listed = std::to_string(number);
        // Stops one short to leave out ENTER, which the stored length includes.
        for (size_t i = 0; i + 1 < line.size(); i++) {
            auto keyword = keywords.find((uint8_t)line[i]);
            if (keyword == keywords.end()) {
                listed += line[i];
                continue;
            }
            // A colon followed by $EF lists as ": LOAD ", while a space already there is not
            // doubled.
            if (keyword->second.second && listed.back() != ' ')
                listed += ' ';
            listed += keyword->second.first;
            listed += ' ';
        }
        text += listed + "\n";
        at += 4 + length;
    }
    // Holds only when the line lengths add up to the program exactly, with no bytes left over.
    EXPECT_EQ(at, program.size());
    return text;
}

static std::string header(int type, const std::string &name, unsigned length, unsigned param1,
                          unsigned param2)
{
    std::string bytes = {(char)type};
    bytes += name;
    // Each word is stored low byte first: a length of 30 becomes 1E 00.
    for (unsigned word : {length, param1, param2}) {
        bytes += (char)(word & 0xFF);
        bytes += (char)(word >> 8);
    }
    return bytes;
}

// CLEAR takes the address just below the code: $5DC1 is 24001, so the listing clears to 24000 and
// calls 24001.
static const struct {
    uint32_t start;
    const char *listing;
} loader_cases[] = {
    {0x8000, "10 CLEAR VAL \"32767\": LOAD \"\"CODE : RANDOMIZE USR VAL \"32768\"\n"},
    {0x5DC1, "10 CLEAR VAL \"24000\": LOAD \"\"CODE : RANDOMIZE USR VAL \"24001\"\n"},
};

TEST(SpectrumTape, LoaderProgramAndCodeBlock)
{
    // The explicit length keeps the final zero byte, which a plain C string would drop.
    const std::string code("\x3E\x02\xCD\x01\x16\xC9\x00", 7);
    for (const auto &c : loader_cases) {
        SCOPED_TRACE(c.start);
        std::string file;
        ASSERT_EQ(spectrum_tape("hello     ", c.start, code, file), "");
        std::vector<tape_block> blocks = read_tape(file);
        ASSERT_EQ(blocks.size(), 4u);
        const std::string &program = blocks[1].payload;
        EXPECT_EQ(blocks[0].flag, 0x00);
        // The parameters are the line the program starts at, 10, and the offset of its variables;
        // that equals the length, as none are saved.
        EXPECT_EQ(blocks[0].payload, header(0, "hello     ", (unsigned)program.size(), 10,
                                            (unsigned)program.size()));
        EXPECT_EQ(blocks[1].flag, 0xFF);
        EXPECT_EQ(list_basic(program), c.listing);
        EXPECT_EQ(blocks[2].flag, 0x00);
        EXPECT_EQ(blocks[2].payload, header(3, "hello     ", 7, c.start, 32768));
        EXPECT_EQ(blocks[3].flag, 0xFF);
        EXPECT_EQ(blocks[3].payload, code);
    }
}

// The loader's bytes, decoded once by hand: line 10 high byte first, the length low byte first,
// CLEAR VAL "32767" : LOAD "" CODE : RANDOMIZE USR VAL "32768" and ENTER.
TEST(SpectrumTape, LoaderBytesAsStored)
{
    std::string file;
    ASSERT_EQ(spectrum_tape("hello     ", 0x8000, "\xC9", file), "");
    std::vector<tape_block> blocks = read_tape(file);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[1].payload, hex_bytes("00 0A 1A 00 FD B0 22 33 32 37 36 37 22 3A EF 22 22 AF "
                                           "3A F9 C0 B0 22 33 32 37 36 38 22 0D"));
}

static const struct {
    uint32_t start;
    size_t length;
} off_the_map[] = {
    {0xFFFF, 2},      // ends past $FFFF
    {0x10000, 1},
    {0, 0xFFFE},      // the block length would not fit its 16 bits
};

TEST(SpectrumTape, RefusesCodeBeyondSixteenBits)
{
    std::string file;
    // Flag and XOR add 2, so 0xFFFD bytes make a block of 0xFFFF, the largest length; 0xFFFE in
    // the table would need 0x10000.
    EXPECT_EQ(spectrum_tape("hello     ", 0, std::string(0xFFFD, '\0'), file), "");
    for (const auto &c : off_the_map) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(spectrum_tape("hello     ", c.start, std::string(c.length, '\0'), file),
                  "the image does not lie within $0000-$FFFF; a Spectrum tape cannot hold it");
        // The accepted call left a tape in file, so the first refusal also shows that old contents
        // are cleared.
        EXPECT_EQ(file, "");
    }
}

// tzxlist, of the Fuse emulator's utilities, reads the tape on its own terms.
TEST(SpectrumTape, ListedByTzxlist)
{
    if (std::system("command -v tzxlist >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tzxlist (fuse-emulator-utils) was not found";
    temp_dir dir;
    std::string file;
    ASSERT_EQ(spectrum_tape("hello     ", 0x8000, std::string("\x3E\x02\xC9", 3), file), "");
    dir.write("hello.tap", file);
    run_result listed = run_program(dir.path, "", "tzxlist", "hello.tap", true);
    ASSERT_EQ(listed.status, 0) << listed.errors;
    std::vector<std::string> wanted = {
        "Program: \"hello     \" LINE 10", "Length: 30, includes variable length: 0",
        "Datablock length: 30",            "Bytes: \"hello     \" CODE  32768, 3",
        "Datablock length: 3"};
    std::istringstream in(listed.console);
    std::string line;
    size_t found = 0;
    int blocks = 0, passed = 0;
    while (std::getline(in, line)) {
        // On a line of blanks alone the search gives npos, and erase then empties the line.
        line.erase(0, line.find_first_not_of(' '));
        blocks += line.rfind("--= Block #", 0) == 0;
        passed += line.rfind("Checksum: ", 0) == 0 && line.find("(PASS)") != std::string::npos;
        // The wanted lines must come in this order, but other output may stand between them; a
        // missing line also holds back the ones after it.
        if (found < wanted.size() && line == wanted[found])
            found++;
    }
    EXPECT_EQ(found, wanted.size()) << listed.console;
    EXPECT_EQ(blocks, 4);
    EXPECT_EQ(passed, 4);
}
