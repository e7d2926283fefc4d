/*
 * Runs the assembler on small programs with #include lines and compares the binary, console text
 * and listing with exact expectations. The cases cover when an included file is taken as source,
 * as raw data or as a monochrome bitmap, and what happens when it can't be read or includes
 * itself. A test first puts the files it needs into a temporary folder, then calls assemble, which
 * adds the table and prog.asm, runs the program there and hands back prog.bin. Listings are read
 * from the same folder after a run with -T.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// Assembles prog.asm (so "asm" is the source extension) with the small table and the flags;
// returns the binary image.
static std::string assemble(const temp_dir &dir, const std::string &source,
                            const std::string &flags = "", run_result *result = nullptr)
{
    dir.write("TASM80.TAB", small_table());
    dir.write("prog.asm", source);
    // The flags follow the file name; a caller that wants the listing passes -T and reads prog.lst
    // from the same folder after the call.
    run_result run = run_assembler(dir, "prog.asm " + flags);
    if (result)
        *result = run;
    return dir.read("prog.bin");
}

// The console text when neither pass has anything to report. Tests compare the whole text, so one
// unexpected message fails them.
static const std::string clean_console =
    "Tolvern's Assembler, June 2006\nPass 1 ...\nDone.\nPass 2 ...\nDone.\n";

// Stores the low 16 bits of value, low byte first as BMP headers need: 256 becomes 00 01. It
// overwrites two bytes that must already be in the string.
static void put16(std::string &bytes, size_t offset, unsigned value)
{
    bytes[offset] = (char)(value & 0xFF);
    bytes[offset + 1] = (char)(value >> 8);
}

// A monochrome BMP: 62 header and palette bytes, then the rows as given, bottom row first.
static std::string bitmap(unsigned width, unsigned height, const std::string &rows)
{
    // Starting from zeros leaves the upper halves of the 32-bit size, offset, width and height
    // fields at zero, since put16 sets only their lower halves. The 62 bytes are 14 of file
    // header, 40 of info header and 8 of palette.
    std::string bytes(62, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    put16(bytes, 2, (unsigned)(62 + rows.size()));
    put16(bytes, 10, 62);
    bytes[14] = 40;
    put16(bytes, 18, width);
    put16(bytes, 22, height);
    // One plane here and one bit per pixel at byte 28 make the image monochrome.
    bytes[26] = 1;
    bytes[28] = 1;
    // The second palette entry becomes white and the first stays black, so a set bit is a white
    // pixel.
    bytes[58] = bytes[59] = bytes[60] = (char)0xFF;
    // Rows are not padded here: the caller fills each one up to a multiple of four bytes, or cuts
    // the data short on purpose.
    return bytes + rows;
}

// A line with an escape byte in its comment: source by its name, binary by its content.
static const std::string escaped_source = " ld a,1 ; \x1b\n";

// Each row includes one file. Where bytes equals contents the file was taken as data and copied
// unchanged; where it holds opcodes, such as 3E 01 for ld a,1, the file was assembled.
static const struct {
    const char *name;
    const char *file;
    // A std::string, like bytes, because some rows hold zero bytes, which would end a C string
    // early.
    std::string contents;
    const char *source;
    std::string bytes;
} include_cases[] = {
    {"QuotedByExtension", "sub.asm", escaped_source, "#include \"sub.asm\"\n", hex_bytes("3E 01")},
    {"UnquotedInc", "sub.inc", escaped_source, "#include sub.inc\n", hex_bytes("3E 01")},
    {"TrailingBlanksDropped", "sub.inc", escaped_source, "#include sub.inc   \t\n",
     hex_bytes("3E 01")},
    {"ExtensionCaseCounts", "sub.ASM", escaped_source, "#include sub.ASM\n", escaped_source},
    {"TextByContent", "sub.ASM", "\tld a,2\n ld b,3\n", "#include sub.ASM\n",
     hex_bytes("3E 02 06 03")},
    {"OnlyBlankIsFirstByte", "one.txt", " ld a,4", "#include one.txt\n", hex_bytes("3E 04")},
    {"EscapeMakesData", "data.txt", " ld a,1\n\x1b\n", "#include data.txt\n", " ld a,1\n\x1b\n"},
    {"HighByteMakesData", "data.txt", " ld a,1 \x92", "#include data.txt\n", " ld a,1 \x92"},
    {"NoBlankMakesData", "data.txt", "ld\n", "#include data.txt\n", "ld\n"},
    {"EmptyFileIsData", "empty.dat", "", "#include empty.dat\n ld a,1\n", hex_bytes("3E 01")},
    {"QuotedNameWithComment", "data.bin", hex_bytes("01 02 03 04 05"),
     "#include \"data.bin\" ; five bytes\n", hex_bytes("01 02 03 04 05")},
    {"UnquotedNameWithComment", "data.bin", hex_bytes("01 02 03"),
     "#include data.bin ; three bytes\n", hex_bytes("01 02 03")},
    {"FirstDotStartsExtension", "sub.d.inc", escaped_source, "#include sub.d.inc\n",
     escaped_source},
    // "BM" with a non-zero reserved byte, then text: the blank among the first bytes counts.
    {"BmTextIsSource", "pic.dat", "BMX = 7\n", "#include pic.dat\n ld a,BMX\n",
     hex_bytes("3E 07")},
    {"BmDataIsNoBitmap", "pic.bmp", hex_bytes("42 4D 00 00 00 00 00 01 00 00 10"),
     "#include pic.bmp\n", hex_bytes("42 4D 00 00 00 00 00 01 00 00 10")},
};

TEST(IncludeRun, ChoosesSourceOrData)
{
    for (const auto &c : include_cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row keeps a file left by an earlier row from being found by a
        // later one.
        temp_dir dir;
        dir.write(c.file, c.contents);
        run_result run;
        EXPECT_EQ(assemble(dir, c.source, "", &run), c.bytes);
        EXPECT_EQ(run.console, clean_console);
        EXPECT_EQ(run.status, 0);
    }
}

// The label after the data has its address from pass 1, "$" after it its address in pass 2.
TEST(IncludeRun, BinaryMovesTheAddressInBothPasses)
{
    temp_dir dir;
    dir.write("data.bin", hex_bytes("01 02 03 04 05"));
    // The first ld hl takes addresses 0 to 2 and the data 3 to 7, so both after and "$" are 8,
    // giving 21 08 00 twice. If pass 1 did not count the data, after would come out as 3.
    std::string bytes = assemble(dir, " ld hl,after\n#include \"data.bin\"\nafter ld hl,$\n", "-T");
    EXPECT_EQ(bytes, hex_bytes("21 08 00 01 02 03 04 05 21 08 00"));
    std::string listing = dir.read("prog.lst");
    // Data is listed four bytes to a line, so the fifth byte gets a line of its own at 0003 + 4 =
    // 0007.
    EXPECT_NE(listing.find("bin   0003: 01 02 03 04 \nbin   0007: 05 \n"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("21 08 00 -  after ld hl,$\n"), std::string::npos) << listing;
}

TEST(IncludeRun, BinaryListingUsesUpperCaseAddress)
{
    temp_dir dir;
    // Nine bytes from $AB make lines at 00AB, 00AF and 00B3, the last with a single byte; each
    // address has a hex letter to show its case.
    dir.write("data.bin", std::string(9, '\x7f'));
    assemble(dir, " .org $ab\n#include data.bin\n", "-T");
    std::string listing = dir.read("prog.lst");
    EXPECT_NE(listing.find("bin   00AB: 7F 7F 7F 7F \nbin   00AF: 7F 7F 7F 7F \n"
                           "bin   00B3: 7F \n"),
              std::string::npos)
        << listing;
}

// In SixteenByTwo the stored rows are AA 55 and 0F F0, each with two padding bytes. The top row 0F
// F0 comes out first, inverted to F0 0F, then 55 AA, and the padding is dropped. A width of 12
// still takes two whole bytes a row, with the unused low bits inverted too.
static const struct {
    const char *name;
    unsigned width, height;
    std::string rows;     // as stored, bottom row first
    std::string bytes;    // emitted: top row first, inverted
} bitmap_cases[] = {
    {"SixteenByTwo", 16, 2, hex_bytes("AA 55 00 00 0F F0 00 00"), hex_bytes("F0 0F 55 AA")},
    {"TwelveWide", 12, 3, hex_bytes("80 10 FF FF 00 F0 FF FF 12 34 FF FF"),
     hex_bytes("ED CB FF 0F 7F EF")},
    {"FortyWidePadsToEight", 40, 1, hex_bytes("01 02 03 04 05 EE EE EE"),
     hex_bytes("FE FD FC FB FA")},
    // a row and a half: only the bytes read are counted and emitted
    {"PixelDataEndsEarly", 16, 3, hex_bytes("AA 55 00 00 0F"), hex_bytes("F0 55 AA")},
    {"NoPixelData", 16, 2, "", ""},
};

TEST(IncludeRun, BitmapsBecomeBits)
{
    for (const auto &c : bitmap_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        dir.write("pic.bmp", bitmap(c.width, c.height, c.rows));
        std::string bytes = assemble(dir, "#include pic.bmp\n ld hl,$\n");
        // The ld hl,$ after the bitmap shows how far the address moved: six emitted bytes give 21
        // 06 00. The high byte is fixed at zero, so a row here must emit fewer than 256 bytes.
        std::string counter = {(char)c.bytes.size(), 0};
        EXPECT_EQ(bytes, c.bytes + "\x21" + counter);
    }
}

TEST(IncludeRun, BitmapOfAnySize)
{
    // 256 pixels make 32 bytes a row, which needs no padding, and 200 rows make 6400 bytes. Each
    // row is filled with its own number, so a lost or misplaced row shows: the top row, 199 or C7,
    // must come first as 38.
    std::string rows, expected;
    for (int r = 0; r < 200; r++)
        rows += std::string(32, (char)r);
    for (int r = 199; r >= 0; r--)
        expected += std::string(32, (char)~r);
    temp_dir dir;
    dir.write("big.bmp", bitmap(256, 200, rows));
    EXPECT_EQ(assemble(dir, "#include big.bmp\n"), expected);
}

TEST(IncludeRun, BitmapNoteInListing)
{
    temp_dir dir;
    dir.write("pic.bmp", bitmap(16, 2, hex_bytes("AA 55 00 00 0F F0 00 00")));
    assemble(dir, "#include pic.bmp\n", "-T");
    std::string listing = dir.read("prog.lst");
    EXPECT_NE(listing.find("Bitmap file included successfully.\n            \n"), std::string::npos)
        << listing;
    // Unlike included data, the bitmap's bytes are not listed; only the note stands for them.
    EXPECT_EQ(listing.find("F0 0F"), std::string::npos) << listing;
}

// The second source line must still assemble after the failed include. With the closing quote
// missing, the name runs to the end of the line and keeps its blank. A missing .inc file is
// reported without the file and line in front.
static const struct { const char *source; const char *message; } failure_cases[] = {
    {"#include\n ld a,1\n", "prog.asm line 1: Missing filename to include.\n"},
    {"#include   \n ld a,1\n", "prog.asm line 1: Missing filename to include.\n"},
    {"#include nothere.bin\n ld a,1\n", "prog.asm line 1: Couldn't find file nothere.bin.\n"},
    {"#include \"no where.bin\n ld a,1\n", "prog.asm line 1: Couldn't find file no where.bin.\n"},
    {"#include nothere.inc\n ld a,1\n", "Couldn't find file nothere.inc.\n"},   // source include
};

TEST(IncludeRun, FailuresReportedInBothPasses)
{
    for (const auto &c : failure_cases) {
        SCOPED_TRACE(c.source);
        temp_dir dir;
        run_result run;
        EXPECT_EQ(assemble(dir, c.source, "", &run), hex_bytes("3E 01"));
        // The message must come once in each pass, before that pass's "Done.".
        EXPECT_EQ(run.console, std::string("Tolvern's Assembler, June 2006\nPass 1 ...\n") +
                                   c.message + "Done.\nPass 2 ...\n" + c.message + "Done.\n");
        EXPECT_EQ(run.status, 1);
    }
}

// A folder opens like a file but cannot be read as one.
TEST(IncludeRun, FolderIsNoFile)
{
    temp_dir dir;
    mkdir(dir.file("data").c_str(), 0755);
    run_result run;
    EXPECT_EQ(assemble(dir, "#include data\n ld a,1\n", "", &run), hex_bytes("3E 01"));
    std::string message = "prog.asm line 1: Couldn't find file data.\n";
    EXPECT_EQ(run.console, std::string("Tolvern's Assembler, June 2006\nPass 1 ...\n") + message +
                               "Done.\nPass 2 ...\n" + message + "Done.\n");
    EXPECT_EQ(run.status, 1);
}

// A file that includes itself, by its extension or by its content, is stopped and reported.
TEST(IncludeRun, EndlessNestingStopped)
{
    // The .inc file is source by its extension, the .txt file by the blanks in its text, so both
    // ways of nesting meet the limit.
    for (const char *name : {"self.inc", "self.txt"}) {
        SCOPED_TRACE(name);
        temp_dir dir;
        dir.write(name, std::string(" ld a,1\n#include ") + name + "\n");
        run_result run;
        std::string source = std::string("#include ") + name + "\n ld a,2\n";
        std::string bytes = assemble(dir, source, "", &run);
        EXPECT_EQ(run.status, 1);
        std::string report = std::string(name) + " line 2: Couldn't include";
        size_t first = run.console.find(report);
        ASSERT_NE(first, std::string::npos) << run.console;
        // The report must be found a second time further on, as it is when both passes make it.
        EXPECT_NE(run.console.find(report, first + 1), std::string::npos) << run.console;
        std::string expected;
        // Each permitted level emits its ld a,1 before its own include, so the count follows
        // MAX_INCLUDE_DEPTH. After the refused include the main file still goes on to ld a,2.
        for (int i = 0; i < MAX_INCLUDE_DEPTH; i++)
            expected += hex_bytes("3E 01");
        EXPECT_EQ(bytes, expected + hex_bytes("3E 02"));
    }
}

// A source found by its content is listed like one found by its extension.
TEST(IncludeRun, TextByContentListedInPlace)
{
    temp_dir dir;
    dir.write("sub.txt", " nop\n");
    assemble(dir, " ld a,1\n#include sub.txt\n ld b,2\n", "-T");
    // Line numbers start again at 1 inside the included file and resume at 3 in the main file,
    // while the address runs on through both: 0002 for the nop, then 0003.
    EXPECT_EQ(dir.read("prog.lst"),
              "Table file generated by Tolvern's Assembler\n"
              "    1 0000: 3E 01 -  -   ld a,1\n"
              "    2 0002: -  -  -  -  #include sub.txt\n"
              "    1 0002: 00 -  -  -   nop\n"
              "    2 0003: \n"
              "    3 0003: 06 02 -  -   ld b,2\n"
              "    4 0005: \n");
}
