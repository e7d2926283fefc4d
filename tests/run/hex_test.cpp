#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

// One data record of an Intel HEX file, at its full 32-bit address.
struct hex_record {
    uint32_t address;
    std::string bytes;
};

// Reads an Intel HEX text as a loader does, checking every record's form and checksum; error is
// set to the first problem found.
struct hex_file {
    std::vector<hex_record> records;
    std::string error;
};

static unsigned hex_value(const std::string &line, size_t at, size_t digits)
{
    return (unsigned)std::stoul(line.substr(at, digits), nullptr, 16);
}

static hex_file read_hex(const std::string &text)
{
    hex_file file;
    std::istringstream in(text);
    std::string line;
    uint32_t upper = 0;
    bool ended = false;
    while (std::getline(in, line)) {
        if (ended)
            return file.error = "a line after the end record", file;
        if (line.size() < 11 || line[0] != ':' || line.size() % 2 == 0 ||
            line.find_first_not_of("0123456789ABCDEF", 1) != std::string::npos)
            return file.error = "malformed line " + line, file;
        size_t count = hex_value(line, 1, 2);
        if (line.size() != 11 + 2 * count)
            return file.error = "wrong length " + line, file;
        unsigned sum = 0;
        std::string bytes;
        for (size_t i = 1; i < line.size(); i += 2)
            sum += hex_value(line, i, 2);
        for (size_t i = 0; i < count; i++)
            bytes.push_back((char)hex_value(line, 9 + 2 * i, 2));
        if (sum % 256 != 0)
            return file.error = "bad checksum " + line, file;
        unsigned address = hex_value(line, 3, 4), type = hex_value(line, 7, 2);
        if (type == 0 && count >= 1 && count <= 16)
            file.records.push_back({(upper << 16) + address, bytes});
        else if (type == 1 && count == 0 && address == 0)
            ended = true;
        else if (type == 4 && count == 2 && address == 0)
            upper = hex_value(line, 9, 4);
        else
            return file.error = "unexpected record " + line, file;
    }
    if (!ended)
        file.error = "no end record";
    return file;
}

static std::string all_bytes(const hex_file &file)
{
    std::string bytes;
    for (const hex_record &r : file.records)
        bytes += r.bytes;
    return bytes;
}

// A record never crosses a gap: one that ends where the next begins is full, or the next one
// starts a 64K block.
static void expect_records_split_only_at_gaps(const hex_file &file)
{
    for (size_t i = 0; i + 1 < file.records.size(); i++) {
        const hex_record &r = file.records[i];
        uint32_t end = r.address + (uint32_t)r.bytes.size();
        if (end == file.records[i + 1].address) {
            EXPECT_TRUE(r.bytes.size() == 16 || end % 0x10000 == 0) << std::hex << r.address;
        }
    }
}

// Two .org blocks, a .fill, an included binary and a bitmap, then a block that runs past $FFFF.
static const char hex_program[] = " .org $100\n"
                                  "start: ld a,5\n"
                                  " jp start\n"
                                  " .org $180\n"
                                  " .fill 20,$E5\n"
                                  "#include \"data.bin\"\n"
                                  " .db \"end\"\n"
                                  "#include \"face.bmp\"\n"
                                  " .org $FFF8\n"
                                  " .dw 1,2,3,4,5,6,7,8\n"
                                  " .db $FF\n";

static void write_hex_inputs(const temp_dir &dir)
{
    dir.write("data.bin", hex_bytes("01 02 03 04 05"));
    dir.write("face.bmp", read_whole_file(SOURCE_DIR "/examples/face.bmp"));
}

// Each data record's address and length, in the order the bytes were assembled.
static const struct {
    const char *name, *source;
    std::vector<std::pair<uint32_t, size_t>> records;
} hex_cases[] = {
    {"BlocksFillIncludesAndWrap", hex_program,
     {{0x100, 5}, {0x180, 16}, {0x190, 16}, {0x1A0, 12}, {0xFFF8, 8}, {0x10000, 9}}},
    {"NegativeCounterIsTopOfFourGigabytes", " .org -2\n .db 1,2,3\n .org $12345\n .db 4\n",
     {{0xFFFFFFFE, 2}, {0, 1}, {0x12345, 1}}},
    {"OrgBackwardsKeepsOrder", " .org $20\n .db 1\n .org $10\n .db 2,3\n .org $11\n .db 4\n",
     {{0x20, 1}, {0x10, 2}, {0x11, 1}}},
    {"NothingEmitted", "x = 5\n .org $100\n .block 0\n", {}},
};

TEST(HexOutput, RecordsAtTheAssembledAddresses)
{
    for (const auto &c : hex_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        write_hex_inputs(dir);
        run_result run;
        std::string binary = assemble_source(dir, c.source, "-H", &run);
        EXPECT_EQ(run.status, 0) << run.console;
        hex_file file = read_hex(dir.read("prog.hex"));
        ASSERT_EQ(file.error, "");
        EXPECT_EQ(all_bytes(file), binary);
        std::vector<std::pair<uint32_t, size_t>> layout;
        for (const hex_record &r : file.records)
            layout.push_back({r.address, r.bytes.size()});
        EXPECT_EQ(layout, c.records);
        expect_records_split_only_at_gaps(file);
    }
}

// The exact text: upper-case digits, a type 04 record before the first address above $FFFF,
// one record per line, the end record last.
TEST(HexOutput, ExactRecords)
{
    temp_dir dir;
    assemble_source(dir, " .org $FFFE\n ld a,$12\n ld b,$34\n", "-h");
    EXPECT_EQ(dir.read("prog.hex"), ":02FFFE003E12B1\n"
                                    ":020000040001F9\n"
                                    ":020000000634C4\n"
                                    ":00000001FF\n");
}

// The binary and the listing are the same with and without -H; -L and -D make no hex file,
// and a name given for the binary leaves the hex file with the input's base name.
TEST(HexOutput, OtherOutputsUnchanged)
{
    temp_dir plain, with_hex;
    write_hex_inputs(plain);
    write_hex_inputs(with_hex);
    std::string binary = assemble_source(plain, hex_program, "-T");
    EXPECT_EQ(assemble_source(with_hex, hex_program, "-T -H"), binary);
    EXPECT_EQ(with_hex.read("prog.lst"), plain.read("prog.lst"));
    EXPECT_FALSE(plain.exists("prog.hex"));

    for (const char *flags : {"-L -H", "-H -D"}) {
        SCOPED_TRACE(flags);
        temp_dir dir;
        assemble_source(dir, " nop\n", flags);
        EXPECT_FALSE(dir.exists("prog.hex"));
        EXPECT_FALSE(dir.exists("prog.bin"));
    }
    temp_dir named;
    assemble_source(named, " nop\n", "out.bin -H");
    EXPECT_EQ(named.read("out.bin"), hex_bytes("00"));
    EXPECT_EQ(named.read("prog.hex"), ":0100000000FF\n:00000001FF\n");
}

// .ERROR ends the run with the bytes so far, and the hex file still gets its end record.
TEST(HexOutput, ErrorDirectiveEndsTheFile)
{
    temp_dir dir;
    run_result run;
    std::string source = " .org $40\n .db 7,8\n .error 3\n .db 9\n";
    std::string binary = assemble_source(dir, source, "-H", &run);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(binary, hex_bytes("07 08"));
    EXPECT_EQ(dir.read("prog.hex"), ":020040000708AF\n:00000001FF\n");
}

TEST(HexOutput, CannotBeCreated)
{
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    dir.write("prog.z80", " nop\n");
    mkdir(dir.file("prog.hex").c_str(), 0755);
    run_result run = run_assembler(dir, "prog.z80 -H");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console,
              "Tolvern's Assembler, June 2006\nFailed to open hex file \"prog.hex\".\n");
}

// An independent Intel HEX reader puts every byte where the program's addresses say.
TEST(HexOutput, ReadBySrecCat)
{
    if (std::system("srec_cat -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "srec_cat (package srecord) is not installed";
    temp_dir dir;
    write_hex_inputs(dir);
    std::string binary = assemble_source(dir, hex_program, "-H");
    ASSERT_EQ(binary.size(), 5u + 20 + 5 + 3 + 16 + 17);
    std::string convert = "cd '" + dir.path +
                          "' && srec_cat prog.hex -intel -o image.bin -binary 2> srec.err";
    ASSERT_EQ(std::system(convert.c_str()), 0) << dir.read("srec.err");
    EXPECT_EQ(dir.read("srec.err"), "");
    std::string image = dir.read("image.bin");
    ASSERT_EQ(image.size(), 0x10009u);
    std::string expected(0x10009, '\0');
    expected.replace(0x100, 5, binary.substr(0, 5));
    expected.replace(0x180, 44, binary.substr(5, 44));
    expected.replace(0xFFF8, 17, binary.substr(49, 17));
    EXPECT_EQ(image, expected);
}
