/*
 * Runs the assembler on small sources and compares what comes out of every channel: binary,
 * console, listing, editor-style error text and exit status. One table of cases holds each source
 * with its bytes and expected warnings, and two helpers word those same warnings for the console
 * and for the editor. The first test expects the warnings to appear, and the second repeats the
 * table with the silencing flags and expects the same bytes without them. Open .ECHO strings and
 * .ERROR statuses have tests of their own, since their console text differs from the table's
 * pattern.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// Warnings: values cut to their field, strings left open, and .ERROR statuses the process
// cannot return. Each is shown once in pass 2, listed, given in the -E form, and leaves the
// bytes and the status alone; -W silences it.

struct warning_line {
    int line;                            // 0 ends the list
    const char *text;
};

// A value that does not fit keeps its low bits: 300 is $12C, so $2C is written, and 70000 is
// $11170, so the word $1170 goes out as 70 11. Bytes accept -128 to 255 and words -32768 to 65535,
// which EdgesFit pins from the inside and -129 and -32769 from the outside. An open string takes
// in the rest of its line, so the "; note" in OpenString becomes data.
static const struct {
    const char *name, *source, *bytes;
    // Elements left out of an initializer are zeroed, so a shorter list gets its ending 0 by
    // itself. A full list of three has none, which is why each loop over it also checks i < 3; a
    // larger array needs those bounds raised too.
    warning_line warnings[3];
} warning_cases[] = {
    {"ByteOperands", " ld a,300\n out (256),a\n ld b,-129\n", "3E 2C D3 00 06 7F",
     {{1, "Value 300 does not fit in a byte; $2C written."},
      {2, "Value 256 does not fit in a byte; $00 written."},
      {3, "Value -129 does not fit in a byte; $7F written."}}},
    {"WordOperand", " ld bc,70000\n jp -32769\n", "01 70 11 C3 FF 7F",
     {{1, "Value 70000 does not fit in a word; $1170 written."},
      {2, "Value -32769 does not fit in a word; $7FFF written."}}},
    {"DataItems", " .db 256,-129\n .dw 70000\n", "00 7F 70 11",
     {{1, "Value 256 does not fit in a byte; $00 written."},
      {1, "Value -129 does not fit in a byte; $7F written."},
      {2, "Value 70000 does not fit in a word; $1170 written."}}},
    {"DataCut", " .db 300\n .dw -1\n .dw $12345\n", "2C FF FF 45 23",
     {{1, "Value 300 does not fit in a byte; $2C written."},
      {3, "Value 74565 does not fit in a word; $2345 written."}}},
    // the byte after an index register's displacement, and the displacement of a two-operand
    // form, are byte fields
    {"IndexedForms", " ld (ix+2),300\n ld (iy+200),1\n bit 1,(ix+256)\n",
     "DD 36 02 2C FD 36 C8 01 DD CB 00 4E",
     {{1, "Value 300 does not fit in a byte; $2C written."},
      {3, "Value 256 does not fit in a byte; $00 written."}}},
    {"EdgesFit",
     " .db 255,-128\n .dw 65535,-32768\n ld a,-128\n ld a,255\n ld hl,-32768\n ld hl,65535\n",
     "FF 80 FF FF 00 80 3E 80 3E FF 21 00 80 21 FF FF", {}},
    {"OpenString", " .db \"Hi,0 ; note\n .db 1\n", "48 69 2C 30 20 3B 20 6E 6F 74 65 01",
     {{1, "Missing closing quote."}}},
    {"OpenStringOncePerStatement", "#define S \"ab\n .db S,S\n .text \"c\n .db \"d\\\"\",0\n",
     "61 62 61 62 63 64 22 00",
     {{2, "Missing closing quote."}, {3, "Missing closing quote."}}},
};

// Keeps the order of the table, which must be the order of output because the result is compared
// as one string.
static std::string console_lines(const warning_line *warnings)
{
    std::string text;
    for (int i = 0; i < 3 && warnings[i].line; i++)
        text += "prog.z80 line " + std::to_string(warnings[i].line) + ": Warning: " +
                warnings[i].text + "\n";
    return text;
}

// The -E wording joins file and line with colons and writes "warning" in lower case; an empty list
// gives an empty string, so a case without warnings expects no error text.
static std::string editor_lines(const warning_line *warnings)
{
    std::string text;
    for (int i = 0; i < 3 && warnings[i].line; i++)
        text += "prog.z80:" + std::to_string(warnings[i].line) + ": warning: " +
                warnings[i].text + "\n";
    return text;
}

// Each search resumes one character past the last match, so the same warning is not counted twice.
static int listed_warnings(const std::string &listing)
{
    int count = 0;
    for (size_t at = listing.find("Warning: "); at != std::string::npos;
         at = listing.find("Warning: ", at + 1))
        count++;
    return count;
}

TEST(WarningRun, ShownOnceListedAndStatusKept)
{
    for (const auto &c : warning_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        run_result run;
        EXPECT_EQ(assemble_source(dir, c.source, "-T", &run), hex_bytes(c.bytes));
        EXPECT_EQ(run.console, two_pass_console("", console_lines(c.warnings)));
        EXPECT_EQ(run.status, 0);
        std::string listing = dir.read("prog.lst");
        int total = 0;
        for (int i = 0; i < 3 && c.warnings[i].line; i++, total++) {
            std::string line = std::to_string(c.warnings[i].line);
            std::string listed = std::string(5 - line.size(), ' ') + line;
            EXPECT_NE(listing.find(listed), std::string::npos);
            EXPECT_NE(listing.find(std::string("Warning: ") + c.warnings[i].text + "\n"),
                      std::string::npos);
        }
        // The searches above only prove that the expected warnings are present; the count catches
        // extra or repeated ones.
        EXPECT_EQ(listed_warnings(listing), total);

        run_result editor = run_program(dir.path, "", "", "prog.z80 -E", true);
        EXPECT_EQ(editor.errors, editor_lines(c.warnings));
        EXPECT_EQ(editor.status, 0);
        EXPECT_EQ(dir.read("prog.bin"), hex_bytes(c.bytes));
    }
}

// -W, in any case and by its second character alone, silences warnings everywhere.
TEST(WarningRun, SilencedByW)
{
    for (const char *flag : {"-W", "-w", "-Wall"}) {
        SCOPED_TRACE(flag);
        for (const auto &c : warning_cases) {
            SCOPED_TRACE(c.name);
            temp_dir dir;
            run_result run;
            // -T stays on so that there is a listing in which to look for warnings.
            EXPECT_EQ(assemble_source(dir, c.source, std::string("-T ") + flag, &run),
                      hex_bytes(c.bytes));
            EXPECT_EQ(run.console, two_pass_console("", ""));
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(listed_warnings(dir.read("prog.lst")), 0);
            run_result editor = run_program(dir.path, "", "", std::string("prog.z80 -E ") + flag,
                                            true);
            EXPECT_EQ(editor.errors, "");
        }
    }
}

// An .ECHO string without its closing quote prints the rest of the line, and says so.
TEST(WarningRun, OpenEchoString)
{
    temp_dir dir;
    run_result run;
    assemble_source(dir, " .echo \"hi ; there\n", "", &run);
    // The warning precedes the echoed text, and both belong to pass 2, so the text appears once.
    EXPECT_EQ(run.console, two_pass_console("", "prog.z80 line 1: Warning: Missing closing quote.\n"
                                                "hi ; there\n"));
    EXPECT_EQ(run.status, 0);
}

// A status outside 0-255 would be cut modulo 256 by the system (256 reading as success): it
// is 255, said in a warning that -W silences; the status stays 255 either way.
TEST(WarningRun, ErrorStatusOutsideTheByte)
{
    static const struct {
        const char *source;
        int status;
        const char *warning;
    } cases[] = {
        {" nop\n .error 256\n nop\n", 255, "Exit status 256 is outside 0-255; 255 used."},
        {" nop\n .error -1\n", 255, "Exit status -1 is outside 0-255; 255 used."},
        {" nop\n .error 255\n", 255, ""},
        {" nop\n .error 0\n", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        temp_dir dir;
        run_result run;
        // One byte in every case: the nop before .error is written, and the one after it in the
        // first case is not, because .error ends the run, even with status 0.
        EXPECT_EQ(assemble_source(dir, c.source, "-T", &run), hex_bytes("00"));
        std::string shown = *c.warning ? std::string("prog.z80 line 2: Warning: ") + c.warning +
                                             "\n"
                                       : std::string();
        // Spelled out instead of using two_pass_console, because the run stops inside pass 2 and
        // its closing "Done." is not printed; pass 1 still completes.
        EXPECT_EQ(run.console, BANNER + std::string("Pass 1 ...\nDone.\nPass 2 ...\n") + shown);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(listed_warnings(dir.read("prog.lst")), *c.warning ? 1 : 0);
        run_result editor = run_program(dir.path, "", "", "prog.z80 -E", true);
        EXPECT_EQ(editor.errors,
                  *c.warning ? std::string("prog.z80:2: warning: ") + c.warning + "\n" : "");
        EXPECT_EQ(editor.status, c.status);
        run_result silent;
        assemble_source(dir, c.source, "-w", &silent);
        EXPECT_EQ(silent.console, BANNER + std::string("Pass 1 ...\nDone.\nPass 2 ...\n"));
        EXPECT_EQ(silent.status, c.status);
    }
}
