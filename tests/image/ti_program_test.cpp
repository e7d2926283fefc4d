/*
 * Checks the names, layout and size limits of the TI program files that ti_program_file builds.
 * The layout test walks one file from signature to checksum by fixed offsets, for both models; the
 * .8xp entry header is two bytes longer, which shifts everything behind it. Further tests cover
 * the comment field, the largest program the 16-bit lengths allow and the TI-83 Plus memory limit.
 * Where TI_READ_PATH is defined, a separate program reads the file back and its report is compared
 * whole.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

static const struct {
    const char *name;
    const char *program_name;   // "" when refused
} name_cases[] = {
    {"hello", "HELLO"},
    {"Prog2", "PROG2"},
    {"ABCDEFGH", "ABCDEFGH"},
    {"ABCDEFGHI", ""},          // nine characters
    {"2FAST", ""},              // a digit first
    {"", ""},
    {"my-prog", ""},
    {"caf\xE9", ""},            // only a-z are letters
};

TEST(TiProgramName, UpperCasesLettersAndDigits)
{
    for (const auto &c : name_cases) {
        SCOPED_TRACE(c.name);
        std::string program_name = "x";
        std::string message = ti_program_name(c.name, program_name);
        EXPECT_EQ(program_name, c.program_name);
        if (*c.program_name)
            EXPECT_EQ(message, "");
        else
            EXPECT_EQ(message, "\"" + std::string(c.name) +
                                   "\" is no TI program name: 1 to 8 letters and digits, the first "
                                   "a letter");
    }
}

static unsigned word_at(const std::string &file, size_t at)
{
    return (uint8_t)file[at] | (uint8_t)file[at + 1] << 8;
}

// Code long enough that the lengths need their high bytes and the checksum carries.
static std::string test_code()
{
    // 302 bytes in all, so the length words $012E and $0130 both have a nonzero high byte.
    std::string code = "\xBB\x6D";
    for (int i = 0; i < 300; i++)
        code += (char)(i * 7 + 0x80);
    return code;
}

// The fields at their offsets, as the TI-83 Plus and TI-83 file formats place them.
TEST(TiProgramFile, FieldsAtTheirOffsets)
{
    const std::string code = test_code();
    const size_t n = code.size();
    const std::string banner = "Tolvern's assembler";
    for (ti_model model : {TI_83_PLUS, TI_83}) {
        bool plus = model == TI_83_PLUS;
        SCOPED_TRACE(plus ? ".8xp" : ".83p");
        std::string file;
        ASSERT_EQ(ti_program_file(model, "HELLO", banner, code, file), "");
        // Length word 2, type 1 and name 8 make 11; the .8xp adds a version and a flag byte.
        size_t header = plus ? 13 : 11;
        // 55 bytes up to the data section, the header's own length word, the header, the repeated
        // length, the program size word, the code and the checksum.
        ASSERT_EQ(file.size(), 55 + 2 + header + 2 + 2 + n + 2);
        EXPECT_EQ(file.substr(0, 8), plus ? "**TI83F*" : "**TI83**");
        EXPECT_EQ(file.substr(8, 3), std::string("\x1A\x0A\x00", 3));
        EXPECT_EQ(file.substr(11, 42), banner + std::string(42 - banner.size(), '\0'));
        EXPECT_EQ(word_at(file, 53), file.size() - 57);
        EXPECT_EQ(word_at(file, 55), header);
        EXPECT_EQ(word_at(file, 57), n + 2);
        EXPECT_EQ(file[59], '\x06');
        EXPECT_EQ(file.substr(60, 8), std::string("HELLO\0\0\0", 8));
        size_t at = 68;
        if (plus) {
            EXPECT_EQ(file.substr(68, 2), std::string(2, '\0'));   // version, flag
            at = 70;
        }
        EXPECT_EQ(word_at(file, at), n + 2);
        EXPECT_EQ(word_at(file, at + 2), n);
        EXPECT_EQ(file.substr(at + 4, n), code);
        unsigned sum = 0;
        // Sums the data section alone, from the header length word up to the checksum; the low 16
        // bits are what is stored.
        for (size_t i = 55; i < file.size() - 2; i++)
            sum += (uint8_t)file[i];
        EXPECT_EQ(word_at(file, file.size() - 2), sum & 0xFFFF);
    }
}

TEST(TiProgramFile, CommentIsTheBannersFirstLineInItsField)
{
    std::string file;
    std::string banner = "Tolvern's assembler.  assembler <input file> [output file]\nJune";
    ASSERT_EQ(ti_program_file(TI_83_PLUS, "A", banner, "\xC9", file), "");
    // The first line runs past 42 characters, so the field cuts it; the next banner is shorter and
    // is padded after "one", dropping the line break and what follows.
    EXPECT_EQ(file.substr(11, 42), banner.substr(0, 42));
    ASSERT_EQ(ti_program_file(TI_83_PLUS, "A", "one\ntwo", "\xC9", file), "");
    EXPECT_EQ(file.substr(11, 42), "one" + std::string(39, '\0'));
}

// The data section's length is a 16-bit field: code plus 19 bytes (.8xp) or 17 (.83p).
TEST(TiProgramFile, RefusesCodeTheLengthFieldsCannotHold)
{
    for (ti_model model : {TI_83_PLUS, TI_83}) {
        // 65535 - 19 = 65516 bytes for the .8xp and 65535 - 17 = 65518 for the .83p.
        size_t most = 0xFFFF - (model == TI_83_PLUS ? 19 : 17);
        SCOPED_TRACE(most);
        std::string file;
        ASSERT_EQ(ti_program_file(model, "BIG", "", std::string(most, '\0'), file), "");
        EXPECT_EQ(word_at(file, 53), 0xFFFFu);
        // One byte more must fail, and must clear the file the accepted call just built.
        EXPECT_EQ(ti_program_file(model, "BIG", "", std::string(most + 1, '\0'), file),
                  "the program has " + std::to_string(most + 1) +
                      " bytes; a TI program file holds at most " + std::to_string(most));
        EXPECT_EQ(file, "");
    }
}

TEST(TiProgramFile, TiPlusUserMemoryLimit)
{
    EXPECT_FALSE(ti83_plus_too_long(8811));
    EXPECT_TRUE(ti83_plus_too_long(8812));
    EXPECT_EQ(ti83_plus_length_warning(9000),
              "the program has 9000 bytes of code; the TI-83 Plus runs at most 8811 from user "
              "memory");
}

#ifdef TI_READ_PATH
// The TI file library checks the signature and the lengths as it reads, and computes the
// checksum beside the stored one.
TEST(TiProgramFile, ReadBackByTheTiFileLibrary)
{
    const std::string code = test_code();
    for (ti_model model : {TI_83_PLUS, TI_83}) {
        bool plus = model == TI_83_PLUS;
        SCOPED_TRACE(plus ? ".8xp" : ".83p");
        temp_dir dir;
        std::string file;
        ASSERT_EQ(ti_program_file(model, "HELLO2", "Tolvern's assembler", code, file), "");
        const char *name = plus ? "hello2.8xp" : "hello2.83p";
        dir.write(name, file);
        // Leak reports from a reader built with AddressSanitizer would spoil its exit status and
        // its error output, which must be empty.
        run_result read = run_program(dir.path, "ASAN_OPTIONS=detect_leaks=0", TI_READ_PATH, name,
                                      true);
        ASSERT_EQ(read.status, 0) << read.errors;
        EXPECT_EQ(read.errors, "");
        unsigned sum = 0;
        for (size_t i = 55; i < file.size() - 2; i++)
            sum += (uint8_t)file[i];
        char checksum[40];
        // The same sum twice: the reader's own checksum and the stored one both have to agree with
        // it.
        snprintf(checksum, sizeof checksum, "checksum %04X stored %04X\n", sum & 0xFFFF,
                 sum & 0xFFFF);
        // The data the reader prints begins with this size word, low byte first: 2E 01 for 302
        // bytes.
        std::string length = {(char)(code.size() & 0xFF), (char)(code.size() >> 8)};
        EXPECT_EQ(read.console, std::string("model ") + (plus ? "TI83+" : "TI83") + "\n" +
                                    "comment Tolvern's assembler\n" + "entries 1\n" + checksum +
                                    "name HELLO2\ntype 06\nsize " +
                                    std::to_string(code.size() + 2) + "\ndata " +
                                    hex_text(length + code) + "\n");
    }
}
#else
// Keeps the test's name in builds without the library, where it shows as skipped.
TEST(TiProgramFile, ReadBackByTheTiFileLibrary)
{
    GTEST_SKIP() << "the TI file library (tifiles2) was not found";
}
#endif
