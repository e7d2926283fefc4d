// The files -o writes by their extension, --fill's address images and --name, checked byte by
// byte against the formats' rules worked out here, and read back by the independent readers.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <vector>

// The files of the folder, sorted.
static std::vector<std::string> files_in(const temp_dir &dir)
{
    std::vector<std::string> names;
    DIR *folder = opendir(dir.path.c_str());
    // An unopenable folder gives an empty list, which the tests comparing against a full list of
    // names report as a mismatch.
    if (!folder)
        return names;
    while (dirent *entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(folder);
    // readdir promises no order, so the names are sorted before they meet a literal list. The
    // order is by byte, which puts capitals first: TASM80.TAB stands before a.HEX.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads a 16-bit value stored low byte first: the bytes 93 9D give $9D93. The casts keep a byte of
// $80 or more from being sign-extended into the upper bits. The caller must make sure that at + 1
// is inside the string.
static unsigned word_at(const std::string &bytes, size_t at)
{
    return (uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8;
}

// The inverse of word_at: low byte first, with everything above 16 bits dropped, so $8000 becomes
// 00 80.
static std::string word(unsigned value)
{
    return std::string{(char)(value & 0xFF), (char)(value >> 8 & 0xFF)};
}

// A TI-83 Plus program as its users write it: the token, then code, with a gap the file fills
// with zeros.
static const char TI_SOURCE[] = " .org $9D93\n"
                                " .db $BB,$6D\n"
                                " ld a,5\n"
                                " ret\n"
                                " .org $9D93+8\n"
                                " .db $AA\n"
                                " .end\n";
// The code takes offsets 0 to 4, the .org to $9D93+8 leaves offsets 5 to 7 as zeros and $AA lands
// at offset 8, nine bytes in all.
static const std::string TI_CODE = hex_bytes("BB 6D 3E 05 C9 00 00 00 AA");

// The .8xp or .83p a program of code and that name must be, from the format's rules.
static std::string ti_file_wanted(bool plus, const std::string &name, const std::string &code)
{
    const std::string banner = "Tolvern's Assembler, June 2006";
    // The first word counts what follows it up to the second size word: 2 bytes of size, 1 of type
    // and 8 of name make 11, and the two extra bytes of the plus form make 13. The size is the
    // code's length plus 2, since the data begins with its own length word. The name must have at
    // most 8 characters, or the padding count would wrap around.
    std::string entry = word(plus ? 13 : 11) + word((unsigned)code.size() + 2) + "\x06" + name +
                        std::string(8 - name.size(), '\0');
    if (plus)
        entry += std::string(2, '\0');
    entry += word((unsigned)code.size() + 2) + word((unsigned)code.size()) + code;
    // The checksum adds the entry's bytes as unsigned values; the file's header stays out of it,
    // and only the low 16 bits are stored.
    unsigned sum = 0;
    for (char c : entry)
        sum += (uint8_t)c;
    std::string file = plus ? "**TI83F*" : "**TI83**";
    // The explicit length 3 keeps the final zero byte, at which a plain C string would end. The
    // banner is padded to 42 bytes, so the header is 8 + 3 + 42 = 53 bytes long.
    file += std::string("\x1A\x0A\x00", 3) + banner + std::string(42 - banner.size(), '\0');
    file += word((unsigned)entry.size()) + entry + word(sum & 0xFFFF);
    return file;
}

TEST(DeviceFiles, TiProgramsByExtensionInAnyCase)
{
    // Without --name the program's name is the file name less its folder and extension, in
    // capitals: x/v2.83p gives V2. A name given by --name is put in capitals too.
    static const struct {
        const char *args, *file, *name;
        bool plus;
    } cases[] = {
        {"-o hello.8xp", "hello.8xp", "HELLO", true},
        {"-o Hello.8XP", "Hello.8XP", "HELLO", true},
        {"-o x/v2.83p", "x/v2.83p", "V2", false},
        {"-o game.8xp --name=Snake", "game.8xp", "SNAKE", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        temp_dir dir;
        // The folder must exist before the run, because one case writes its output to x/v2.83p.
        mkdir(dir.file("x").c_str(), 0755);
        run_result run;
        std::string binary = assemble_source(dir, TI_SOURCE, c.args, &run);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(binary, "");   // -o replaces the default binary
        std::string file = dir.read(c.file);
        EXPECT_EQ(file, ti_file_wanted(c.plus, c.name, TI_CODE));
        // The entry's length stands right after the 53-byte header. The 57 bytes it leaves out are
        // that header, the length word itself and the checksum at the end.
        EXPECT_EQ(word_at(file, 53), file.size() - 57);
    }
}

#ifdef TI_READ_PATH
TEST(DeviceFiles, TiProgramsReadBackByTheTiFileLibrary)
{
    for (const char *name : {"hello.8xp", "hello.83p"}) {
        SCOPED_TRACE(name);
        temp_dir dir;
        run_result run;
        assemble_source(dir, TI_SOURCE, std::string("-o ") + name, &run);
        ASSERT_EQ(run.status, 0) << run.console;
        // Leak detection is turned off for the reader, so that memory it doesn't free can't turn
        // its exit status into a failure.
        run_result read = run_program(dir.path, "ASAN_OPTIONS=detect_leaks=0", TI_READ_PATH, name,
                                      true);
        ASSERT_EQ(read.status, 0) << read.errors;
        std::string file = dir.read(name);
        char checksum[40];
        // The file's last word is the stored checksum. The same value is expected for both printed
        // numbers, so the reader's own sum has to agree with the stored one.
        unsigned sum = word_at(file, file.size() - 2);
        snprintf(checksum, sizeof checksum, "checksum %04X stored %04X\n", sum, sum);
        // Character 7 is the one after the 8 of the extension: x in hello.8xp, 3 in hello.83p.
        bool plus = name[7] == 'x';
        // Size 11 is the nine code bytes and the length word before them, which the reader shows
        // as part of the data.
        EXPECT_EQ(read.console, std::string("model ") + (plus ? "TI83+" : "TI83") +
                                    "\ncomment Tolvern's Assembler, June 2006\nentries 1\n" +
                                    checksum + "name HELLO\ntype 06\nsize 11\ndata " +
                                    hex_text(word(9) + TI_CODE) + "\n");
    }
}
#else
TEST(DeviceFiles, TiProgramsReadBackByTheTiFileLibrary)
{
    // Defining the test in this branch as well keeps it visible as skipped in a build without the
    // library.
    GTEST_SKIP() << "the TI file library (tifiles2) was not found";
}
#endif

TEST(DeviceFiles, TiPlusProgramTooLongToRunWarns)
{
    // A single byte placed at offset 8810 makes an image of exactly 8811 bytes, the longest that
    // gets no warning; one address further gives 8812.
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        temp_dir dir;
        run_result run;
        // 8811 bytes of code, or one more
        assemble_source(dir, " .org $9D93\n .db $BB,$6D\n .org $9D93+8810+" +
                                 std::to_string(extra) + "\n ret\n",
                        "-o big.8xp", &run);
        EXPECT_EQ(run.status, 0);
        std::string warning = "Warning: The program has " + std::to_string(8811 + extra) +
                              " bytes of code; the TI-83 Plus runs at most 8811 from user memory.";
        // Comparing two truth values checks both sides of the limit: the warning must be absent
        // for 0 and present for 1.
        EXPECT_EQ(run.console.find(warning) != std::string::npos, extra == 1) << run.console;
        // Even the program that is too long is written whole. The 76 bytes around the code are the
        // 53-byte header, the entry's length word, 19 bytes of entry fields and the checksum.
        EXPECT_EQ(dir.read("big.8xp").size(), 8811u + extra + 76);
    }
}

// One block without its framing: the length word and the closing XOR byte are checked by
// tape_blocks and not kept.
struct tape_block {
    int flag;
    std::string payload;
};

// A .tap's blocks, each one's length and XOR checked.
static std::vector<tape_block> tape_blocks(const std::string &file)
{
    std::vector<tape_block> blocks;
    size_t at = 0;
    while (at + 2 <= file.size()) {
        size_t length = word_at(file, at);
        // The length counts the flag and the XOR byte, so less than 2 is malformed and would make
        // length - 2 wrap around below. The second condition keeps the reads inside the file.
        if (length < 2 || at + 2 + length > file.size()) {
            ADD_FAILURE() << "a block runs past the tape's end";
            break;
        }
        uint8_t check = 0;
        // The XOR runs over the flag and the payload but not over the block's last byte, which
        // holds the expected result.
        for (size_t i = 0; i < length - 1; i++)
            check ^= (uint8_t)file[at + 2 + i];
        EXPECT_EQ(check, (uint8_t)file[at + 1 + length]) << "block " << blocks.size();
        blocks.push_back({(uint8_t)file[at + 2], file.substr(at + 3, length - 2)});
        at += 2 + length;
    }
    // The loop ends when fewer than two bytes remain, so a single stray byte at the end is only
    // noticed here.
    EXPECT_EQ(at, file.size());
    return blocks;
}

// Builds a 17-byte header payload: type, name and three words. The name must arrive already padded
// to 10 characters, since nothing here pads or cuts it.
static std::string tape_header(int type, const std::string &name, unsigned length,
                               unsigned param1, unsigned param2)
{
    return std::string(1, (char)type) + name + word(length) + word(param1) + word(param2);
}

static const char TAPE_SOURCE[] = " .org $8000\n ld a,2\n call $1601\n .org $8010\n ret\n";

TEST(DeviceFiles, SpectrumTapeFromTheImagesLowestAddress)
{
    static const struct {
        const char *args, *file, *name;
    } cases[] = {
        {"-o hello.tap", "hello.tap", "hello     "},
        {"-ohello.TAP --name=Hello_Game", "hello.TAP", "Hello_Game"},
    };
    // Five bytes at $8000, eleven zeros up to $8010 and the final ret make 17 bytes, the length
    // the code's header must give.
    const std::string code = hex_bytes("3E 02 CD 01 16") + std::string(11, '\0') + "\xC9";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        temp_dir dir;
        run_result run;
        assemble_source(dir, TAPE_SOURCE, c.args, &run);
        EXPECT_EQ(run.status, 0) << run.console;
        std::vector<tape_block> blocks = tape_blocks(dir.read(c.file));
        ASSERT_EQ(blocks.size(), 4u);
        // 10 CLEAR VAL "32767": LOAD ""CODE : RANDOMIZE USR VAL "32768"
        std::string loader = hex_bytes("00 0A 1A 00 FD B0 22 33 32 37 36 37 22 3A EF 22 22 AF "
                                       "3A F9 C0 B0 22 33 32 37 36 38 22 0D");
        EXPECT_EQ(blocks[0].flag, 0x00);
        EXPECT_EQ(blocks[0].payload, tape_header(0, c.name, 30, 10, 30));
        EXPECT_EQ(blocks[1].flag, 0xFF);
        EXPECT_EQ(blocks[1].payload, loader);
        EXPECT_EQ(blocks[2].flag, 0x00);
        // Type 3 is a block of code, and its first parameter is the load address $8000, the 32768
        // that the loader jumps to.
        EXPECT_EQ(blocks[2].payload, tape_header(3, c.name, 17, 0x8000, 0x8000));
        EXPECT_EQ(blocks[3].flag, 0xFF);
        EXPECT_EQ(blocks[3].payload, code);
    }
}

TEST(DeviceFiles, SpectrumTapeListedByTzxlist)
{
    if (std::system("command -v tzxlist >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tzxlist (fuse-emulator-utils) was not found";
    temp_dir dir;
    run_result run;
    assemble_source(dir, TAPE_SOURCE, "-o hello.tap", &run);
    ASSERT_EQ(run.status, 0) << run.console;
    run_result listed = run_program(dir.path, "", "tzxlist", "hello.tap", true);
    ASSERT_EQ(listed.status, 0) << listed.errors;
    std::vector<std::string> wanted = {"Program: \"hello     \" LINE 10",
                                       "Bytes: \"hello     \" CODE  32768, 17"};
    std::istringstream in(listed.console);
    std::string line;
    size_t found = 0;
    int passed = 0;
    while (std::getline(in, line)) {
        // Indentation is removed so that whole lines can be compared; a line of blanks becomes
        // empty.
        line.erase(0, line.find_first_not_of(' '));
        passed += line.rfind("Checksum: ", 0) == 0 && line.find("(PASS)") != std::string::npos;
        // The wanted lines are matched in turn, so the program has to be listed before the code.
        if (found < wanted.size() && line == wanted[found])
            found++;
    }
    EXPECT_EQ(found, wanted.size()) << listed.console;
    // Four blocks, a header and a data block for both the loader and the code, each with a
    // checksum that passes.
    EXPECT_EQ(passed, 4) << listed.console;
}

TEST(DeviceFiles, Zx81ProgramIsTheImageFrom4009)
{
    temp_dir dir;
    run_result run;
    assemble_source(dir, " .org $4009\n .db 0,0,0\n .org $400E\n .dw $4100\n", "-o game.P", &run);
    EXPECT_EQ(run.status, 0) << run.console;
    // Three bytes at $4009, two zeros filling $400C and $400D, then $4100 low byte first: seven
    // bytes with no header before them.
    EXPECT_EQ(dir.read("game.P"), hex_bytes("00 00 00 00 00 00 41"));
}

// A ROM: reset code at 0, the interrupt handler at $38 and the NMI handler at $66, each at its
// address with the gaps filled; the fill written in each form classic tools take.
TEST(DeviceFiles, FillLaysTheBinaryOutAtItsAddresses)
{
    const char source[] = " .org $0000\n di\n jp $0100\n"
                          " .org $0038\n ei\n reti\n"
                          " .org $0066\n retn\n";
    static const struct {
        const char *fill;
        char byte;
    } fills[] = {{"FF", '\xFF'}, {"00", '\0'}, {"$ff", '\xFF'}, {"0xFF", '\xFF'},
                 {"0X7e", '\x7E'}, {"E", '\x0E'}};
    for (const auto &c : fills) {
        SCOPED_TRACE(c.fill);
        for (const char *output : {"", "-o rom.bin", "-o ROM"}) {
            SCOPED_TRACE(output);
            temp_dir dir;
            run_result run;
            // The single quotes keep a shell from taking $ff for a variable.
            assemble_source(dir, source, std::string("'--fill=") + c.fill + "' " + output, &run);
            EXPECT_EQ(run.status, 0) << run.console;
            // The image ends with the two bytes of retn at $66, hence $68 bytes, and no fill
            // follows them. Each replace below puts in as many bytes as it takes out, so the later
            // offsets stay right.
            std::string wanted(0x68, c.byte);
            wanted.replace(0, 4, hex_bytes("F3 C3 00 01"));
            wanted.replace(0x38, 3, hex_bytes("FB ED 4D"));
            wanted.replace(0x66, 2, hex_bytes("ED 45"));
            // Skips the three characters of "-o " to get the file name; with no option the default
            // name applies.
            std::string name = *output ? output + 3 : "prog.bin";
            EXPECT_EQ(hex_text(dir.read(name)), hex_text(wanted));
            EXPECT_EQ(run.console.find("warning"), std::string::npos) << run.console;
        }
    }
}

TEST(DeviceFiles, OverlapIsWarnedOfTheLaterByteKept)
{
    // Later means later in the source, not higher in memory: in the second case the 7 written last
    // at $0002 replaces the 1 written first. The two cases also cover the plural and the singular
    // wording.
    static const struct {
        const char *source, *warning, *bytes;
    } cases[] = {
        {" .org 0\n .db 1,2,3,4\n .org 1\n .db 9,9\n",
         "Warning: The bytes $0001-$0002 are written twice; the later are kept.", "01 09 09 04"},
        {" .org 2\n .db 1\n .org 0\n .db 7,7,7\n",
         "Warning: The byte at $0002 is written twice; the later is kept.", "07 07 07"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        temp_dir dir;
        run_result run;
        std::string binary = assemble_source(dir, c.source, "--fill=FF -o prog.bin -o p.8xp", &run);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(hex_text(binary), hex_text(hex_bytes(c.bytes)));
        size_t at = run.console.find(c.warning);
        ASSERT_NE(at, std::string::npos) << run.console;
        EXPECT_EQ(run.console.find(c.warning, at + 1), std::string::npos)   // once, not per file
            << run.console;
    }
}

static const char LABEL_SOURCE[] = "start: .org $100\n ld hl,data\n jp later\n"
                                   "data: .db 1,2\nlater: halt\n";

// x.lab comes from the full run, beside the binary, and is what -L writes alone.
TEST(DeviceFiles, LabelFileBesideTheBinaryInOneRun)
{
    // Each run gets its own folder because the default output names are the same and would
    // overwrite each other.
    temp_dir plain;
    std::string binary = assemble_source(plain, LABEL_SOURCE);
    temp_dir alone;
    assemble_source(alone, LABEL_SOURCE, "-L");
    temp_dir dir;
    run_result run;
    assemble_source(dir, LABEL_SOURCE, "-o x.lab -o x.bin", &run);
    EXPECT_EQ(run.status, 0);
    // The second pass shows that asking for a label file this way doesn't shorten the run to pass
    // 1, as -L does.
    EXPECT_NE(run.console.find("Pass 2 ..."), std::string::npos);
    EXPECT_EQ(dir.read("x.bin"), binary);
    EXPECT_EQ(dir.read("x.lab"), alone.read("prog.lab"));
    // Two empty strings would satisfy the comparison above, so the label file must also have
    // content.
    EXPECT_NE(dir.read("x.lab"), "");
}

// -o x.hex, x.ihx, x.lst are what -H and -T write; with the second argument the binary is
// written too, and -T beside -o x.lst writes both.
TEST(DeviceFiles, HexAndListingAreWhatTheFlagsWrite)
{
    temp_dir flags;
    std::string binary = assemble_source(flags, LABEL_SOURCE, "-T -H");
    temp_dir dir;
    run_result run;
    // Covers extensions in mixed case, two files of the same format, a flag standing between -o
    // options, and a name without extension, d, which receives the plain binary.
    assemble_source(dir, LABEL_SOURCE, "out.bin -o a.HEX -o b.ihx -o c.Lst -T -o d", &run);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(dir.read("a.HEX"), flags.read("prog.hex"));
    EXPECT_EQ(dir.read("b.ihx"), flags.read("prog.hex"));
    EXPECT_EQ(dir.read("c.Lst"), flags.read("prog.lst"));
    EXPECT_EQ(dir.read("prog.lst"), flags.read("prog.lst"));
    EXPECT_EQ(dir.read("out.bin"), binary);
    EXPECT_EQ(dir.read("d"), binary);
    // The full list also shows what must not appear: no prog.bin, since out.bin takes its place,
    // and no prog.hex without -H.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"TASM80.TAB", "a.HEX", "b.ihx", "c.Lst",
                                                        "d", "out.bin", "prog.lst", "prog.z80"}));
}

// A refusal says why, ends with status 1 and leaves every output as it was: none is created
// and a file already there keeps its bytes.
TEST(DeviceFiles, RefusalsWriteNothing)
{
    // Several cases add -T or -H, whose files would show up in the folder if a refusal came after
    // some output had been written. The start $0100 in the ZX81 message is the .org of
    // LABEL_SOURCE, and ElevenChars is one character over the tape limit.
    static const struct {
        const char *args, *message;
    } cases[] = {
        {"-T -o", "Option -o lacks its output file name."},
        {"-o '' -T", "Option -o lacks its output file name."},
        {"-o x.p -T -H", "Cannot write x.p: the image starts at $0100; a ZX81 program must "
                         "start at $4009."},
        {"-o x.8xp --name=2fast -T", "Cannot write x.8xp: \"2fast\" is no TI program name: 1 to "
                                     "8 letters and digits, the first a letter."},
        {"-o my-prog.83p", "Cannot write my-prog.83p: \"my-prog\" is no TI program name: 1 to 8 "
                           "letters and digits, the first a letter."},
        {"-o x.tap --name=ElevenChars", "Cannot write x.tap: \"ElevenChars\" is no tape name: 1 "
                                        "to 10 printable characters."},
        {"-o x.tap --name=", "Option --name= names nothing."},
        {"--fill=1FF -T", "Option --fill=1FF: the fill is a byte in hexadecimal, as FF, $FF or "
                          "0xFF."},
        {"--fill=", "Option --fill=: the fill is a byte in hexadecimal, as FF, $FF or 0xFF."},
        {"-o prog.z80", "Output file \"prog.z80\" would overwrite the input file."},
        {"-o x.bin -L", "Options -L and -D write pass 1 only and cannot go with -o; -o NAME.lab "
                        "writes the labels of both passes."},
        {"-D -o x.bin", "Options -L and -D write pass 1 only and cannot go with -o; -o NAME.lab "
                        "writes the labels of both passes."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        temp_dir dir;
        // An older x.p stands ready, so the ZX81 refusal can show that it neither empties nor
        // removes the file it was to write.
        dir.write("x.p", "old");
        run_result run;
        assemble_source(dir, LABEL_SOURCE, c.args, &run);
        EXPECT_EQ(run.status, 1);
        // The added newline requires the message to end its line, so extra text after it would
        // fail.
        EXPECT_NE(run.console.find(std::string(c.message) + "\n"), std::string::npos)
            << run.console;
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"TASM80.TAB", "prog.z80", "x.p"}));
        EXPECT_EQ(dir.read("x.p"), "old");
    }
}

// .ERROR ends the run: the files of the image and the listing hold what was made until then, as
// the flags' files do, and no label file is written, as with -L.
TEST(DeviceFiles, ErrorDirectiveKeepsWhatWasMade)
{
    const char source[] = " .org $100\nx: .db 1,2\n .error 3\n .db 4\n";
    temp_dir flags;
    run_result plain;
    std::string binary = assemble_source(flags, source, "-T -H", &plain);
    temp_dir dir;
    run_result run;
    assemble_source(dir, source, "-o e.bin -o e.lab -o e.HEX -o e.lst -T", &run);
    // The operand of .error becomes the exit status, so 3 here, unlike the 1 of a refusal.
    EXPECT_EQ(run.status, 3);
    // The run with flags is the reference: it stops at the same directive, so the console text
    // must match and the extra -o files may add no message.
    EXPECT_EQ(run.console, plain.console);
    EXPECT_EQ(dir.read("e.bin"), binary);
    EXPECT_EQ(dir.read("e.HEX"), flags.read("prog.hex"));
    EXPECT_EQ(dir.read("e.lst"), flags.read("prog.lst"));
    EXPECT_EQ(dir.read("prog.lst"), flags.read("prog.lst"));
    EXPECT_FALSE(dir.exists("e.lab"));
}
