/*
 * Runs short sources through the whole assembler and checks the bytes written, the console text,
 * the exit status and, where a switch asks for them, the listing, label and statistics files. A
 * test works in its own temp_dir, so no output passes from one test to another. Most tests hand
 * the source and switches to assemble_small, which returns the bytes and fills a run_result. The
 * bytes are compared with hex_bytes, and the console with two_pass_console, whose two arguments
 * are the messages expected in pass 1 and in pass 2. A source often ends in .db $, which writes
 * the current address and so shows how far the lines before it moved it.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// A row holds a name for the trace, the source and the expected bytes in hex. In AddressOfEachItem
// the $ is taken anew for every item: the two bytes sit at 0 and 1, the two words at 2 and 4, and
// the words are written low byte first. In EmptyItems a gap between commas counts as 0, while a
// comma at the end of the line adds nothing.
static const struct { const char *name; const char *source; const char *bytes; } data_cases[] = {
    {"Bytes", " .db 1,2,3\n .db $\n", "01 02 03 03"},
    {"AddressOfEachItem", " .db $,$\n .dw $,$\n", "00 01 02 00 04 00"},
    {"WordLowByteFirst", " .dw $1234\n", "34 12"},
    {"FitsAtTheEdges", " .db 255,-128\n .dw -1,65535,-32768\n", "FF 80 FF FF FF FF 00 80"},
    {"StringAndZero", " .db \"AB\",0\n", "41 42 00"},
    {"StringUnderWordIsBytes", " .dw \"AB\"\n .db $\n", "41 42 02"},
    {"ZeroByteEndsString", " .db \"A\\0B\",5\n .db $\n", "41 05 02"},
    {"EscapesAndQuotedComma", " .db \"a,\\n\",'b'\n", "61 2C 0A 62"},
    {"EmptyItems", " .db 1,,2\n .db 1,\n .db\n .dw\n", "01 00 02 01"},
    {"AnyCase", " .BYTE 1\n .Db 2\n .word $304\n . dw 5\n", "01 02 04 03 05 00"},
    {"DefineItems", "#define LIST3 1,2,3\n .db LIST3\n .dw LIST3\n",
     "01 02 03 01 00 02 00 03 00"},
    {"NestedDefineItems", "#define INNER 2,3\n#define OUTER 1,INNER,4\n .db OUTER,5\n",
     "01 02 03 04 05"},
    {"DefineWithoutContentsGivesNothing", "#define EMPTY\n .db 1,KOVRA,EMPTY,2\n", "01 02"},
    // an item is looked up as a define only when no parenthesis stands outside its quotes
    {"DefineNamedLikeANumber", "#define 7 9\n .db 7,(7),7+0\n", "09 07 07"},
    {"DefineItemsBesideQuotedParentheses", "#define L 1,2\n .db '(',L,')',l,\"(\",L\n",
     "28 01 02 29 01 02 28 01 02"},
    {"DefineItemWithBlanks", "#define LONGNAME 4,5\n .db long name , LONGNAME\n",
     "04 05 04 05"},
    {"ExpressionBeginningWithDefine", "#define FIVE 5\n .db FIVE+1\n .dw FIVE*2,FIVE\n",
     "06 0A 00 05 00"},
    {"LabelInFront", " nop\nhere .db 7\n there .db 8\n .db here,there\n", "00 07 08 01 02"},
    {"LabelWithColonInFront", " nop\nhere: .dw 7\n .db here\n", "00 07 00 01"},
    {"EndIsIgnored", " .db 1\n .end\n .db 2\n", "01 02"},
    {"OrgMovesOnlyTheAddress", " .db 1\n .org $9D93\n .dw $\n .org 2\n .db $\n",
     "01 93 9D 02"},
    {"Fill", " .fill 3,$FF\n .db $\n", "FF FF FF 03"},
    {"FillValueTruncated", " .fill 2, $1234\n", "34 34"},
    {"FillWithoutValue", " .fill 3\n", "00 00 00"},
    {"Block", " .block 2\n .db $\n", "00 00 02"},
    {"BlockOfNothing", " .block 0\n .block -2\n .fill 0,5\n .db $\n", "00"},
    {"FillAfterLabel", "buf .block 2\nend .db buf,end\n", "00 00 00 02"},
    {"AddedInstructionUsed", " .addinstr HALT \"\" 76 1 NOP 1\n halt\n nop\n", "76 00"},
    // the length and class columns are expressions, not only digits
    {"AddedInstructionColumnsEvaluated", " .addinstr HALT \"\" 76 3-2 NOP 0+1\n halt\n nop\n",
     "76 00"},
};

// The rows share one rule besides their bytes: no message in either pass and status 0.
// FillValueTruncated therefore also fixes that .fill cuts $1234 to 34 without a warning.
TEST(DirectiveRun, DataBytes)
{
    for (const auto &c : data_cases) {
        SCOPED_TRACE(c.name);
        // A new directory for every row keeps the output of one row from being read as the result
        // of the next.
        temp_dir dir;
        run_result run;
        // The call fills run through the pointer, so the console and status checks have to come
        // after it.
        EXPECT_EQ(assemble_small(dir, c.source, "", &run), hex_bytes(c.bytes));
        EXPECT_EQ(run.console, two_pass_console("", ""));
        EXPECT_EQ(run.status, 0);
    }
}

// Under --case-sensitive a define item must be written as the define's name is: a lower-case
// item names only a lower-case define, and one written otherwise is a label.
TEST(DirectiveRun, DefineItemsKeepTheirCase)
{
    temp_dir dir;
    run_result run;
    // The label lOw is 0, so the first line gives 1,2 from low, 3 from LOW and 0 from the label.
    // That is four bytes; low then fills addresses 4 and 5, and $ stands at 6.
    EXPECT_EQ(assemble_small(dir,
                             "#define low 1,2\n#define LOW 3\nlOw .db low,LOW,lOw\n .db low,$\n",
                             "--case-sensitive", &run),
              hex_bytes("01 02 03 00 01 02 06"));
    EXPECT_EQ(run.console, two_pass_console("", ""));
    EXPECT_EQ(run.status, 0);
}

// The same program written for an independent Z80 assembler gives the same bytes.
TEST(DirectiveRun, ProgramWithTheZ80Table)
{
    temp_dir dir;
    run_result run;
    std::string bytes = assemble_source(dir,
                                        " .org $8000\n"
                                        "count .equ 5\n"
                                        "start: ld hl,msg\n"
                                        " ld a,(ix+count)\n"
                                        " jr start\n"
                                        "msg: .db \"Hi\",0\n"
                                        " .dw start,msg\n"
                                        " .fill 2,$76\n"
                                        " .block 1\n",
                                        "", &run);
    // The two loads take three bytes each and jr two, so msg is $8008. The jump counts from the
    // address after itself: $8000 - $8008 = -8, written as F8. The words for start and msg follow
    // the string as 00 80 and 08 80.
    EXPECT_EQ(bytes, hex_bytes("21 08 80 DD 7E 05 18 F8 48 69 00 00 80 08 80 76 76 00"));
    EXPECT_EQ(run.console, two_pass_console("", ""));
}

// Neither a long string nor a long expression may be cut short. The string has 600 characters and
// the sum 589, most of them blanks.
TEST(DirectiveRun, LongItemsAndStrings)
{
    std::string text(600, 'x');
    std::string sum = "1";
    // Every turn adds a plus sign, 40 blanks and another 1, so 14 turns on top of the first 1 make
    // a sum of 15, the 0F expected after the text.
    for (int i = 0; i < 14; i++)
        sum += "+" + std::string(40, ' ') + "1";
    temp_dir dir;
    run_result run;
    std::string bytes = assemble_small(dir, " .db \"" + text + "\"," + sum + "\n", "", &run);
    EXPECT_EQ(bytes, text + "\x0F");
    EXPECT_EQ(run.console, two_pass_console("", ""));
}

// A ')' that closes nothing is an error of its item; the items after it are still assembled.
TEST(DirectiveRun, UnmatchedParenthesisInItem)
{
    temp_dir dir;
    run_result run;
    // The failed item still takes its one byte, written as FF. So 5 lands at address 1 and the $
    // of the next line is 2; dropping the item would shift everything after it.
    EXPECT_EQ(assemble_small(dir, " .db 1+2), 5\n .db $\n", "", &run), hex_bytes("FF 05 02"));
    // Pass 1 stays silent: the error in the item's expression is reported in pass 2 only.
    EXPECT_EQ(run.console, two_pass_console("", "prog.asm line 1: Parenthesis error in 1+2)\n"));
    EXPECT_EQ(run.status, 1);
}

// An equate gives its label a value and takes no room in the output. The label may stand bare,
// with a colon or after a blank, is found in either case, and an .equ without a label is passed
// over silently.
TEST(DirectiveRun, LabelledEquate)
{
    temp_dir dir;
    run_result run;
    std::string bytes = assemble_small(dir,
                                       "five .equ 5\n"
                                       "SIX: .EQU five+1\n"
                                       " seven .equ 7\n"
                                       " .equ 9\n"
                                       " ld a,five\n"
                                       " ld b,six\n"
                                       " .db seven,$\n",
                                       "", &run);
    EXPECT_EQ(bytes, hex_bytes("3E 05 06 06 07 05"));   // $ is the address of its own item
    EXPECT_EQ(run.console, two_pass_console("", ""));
    EXPECT_EQ(run.status, 0);

    // With -L the names and values go to prog.lab, in upper case with four hex digits. The .equ
    // without a label must leave no entry there.
    assemble_small(dir, "five .equ 5\nSIX: .EQU five+1\n .equ 9\n", "-L", &run);
    EXPECT_EQ(dir.read("prog.lab"), "FIVE = $0005\nSIX = $0006\n");
}

// Unlike a failed expression in a data item, the missing one is reported in pass 1 and not
// repeated in pass 2. The status is still 1.
TEST(DirectiveRun, LabelledEquateWithoutExpression)
{
    temp_dir dir;
    run_result run;
    assemble_small(dir, "val .equ\n", "", &run);
    EXPECT_EQ(run.console, two_pass_console("prog.asm line 1: Equate lacks arguments\n", ""));
    EXPECT_EQ(run.status, 1);
}

// The note gives the count and the value in hex, and the source line follows on a row of its own
// with empty byte columns.
TEST(DirectiveRun, FillListsANoteInsteadOfBytes)
{
    temp_dir dir;
    assemble_small(dir, " .fill 3,$FF\n .block 2\n .db 1\n", "-T");
    // The addresses still advance by the full counts: 0, then 3 after the .fill, 5 after the
    // .block and 6 at the end. The .db line shows that normal rows resume at once.
    EXPECT_EQ(dir.read("prog.lst"),
              "Table file generated by Tolvern's Assembler\n"
              "    1 0000: Writing 3 bytes of ff\n"
              "            -  -  -  -   .fill 3,$FF\n"
              "    2 0003: Writing 2 bytes of 0\n"
              "            -  -  -  -   .block 2\n"
              "    3 0005: 01 -  -  -   .db 1\n"
              "    4 0006: \n");
}

// An expression error in the count or the value leaves the output and the address alone.
static const struct { const char *source, *message; } failed_fill_cases[] = {
    {" .fill nowhere,5\n", "Label error in nowhere"},
    {" .fill 3),5\n", "Parenthesis error in 3)"},
    {" .fill 3,nowhere\n", "Label error in nowhere"},
    {" .block 1+\n", "Operator error in 1+"},
};

TEST(DirectiveRun, FillWithFailedExpression)
{
    for (const auto &c : failed_fill_cases) {
        SCOPED_TRACE(c.source);
        temp_dir dir;
        run_result run;
        EXPECT_EQ(assemble_small(dir, std::string(c.source) + " .db $\n", "-T", &run),
                  hex_bytes("00"));
        EXPECT_EQ(run.console,
                  two_pass_console("", "prog.asm line 1: " + std::string(c.message) + "\n"));
        EXPECT_EQ(run.status, 1);
    }
}

// A count beyond MAX_FILL_COUNT is refused in both passes, so a line of a few bytes cannot write
// gigabytes; the largest count is filled.
TEST(DirectiveRun, FillCountIsLimited)
{
    temp_dir dir;
    run_result run;
    // The second count is just one above the limit, 16777216 + 1, so it tests the exact edge,
    // while the first is far beyond it. Both lines are refused whole, which leaves $ at 0.
    std::string source = " .fill 1000000000\n .block 16777217\n .db $\n";
    EXPECT_EQ(assemble_small(dir, source, "", &run), hex_bytes("00"));
    std::string message = "prog.asm line 1: Fill count 1000000000 is larger than 16777216.\n"
                          "prog.asm line 2: Fill count 16777217 is larger than 16777216.\n";
    // This check must come before the next assemble_small call, which overwrites run.
    EXPECT_EQ(run.console, two_pass_console(message, message));
    // the largest count fills the whole image; the bytes after it are refused with the limit's
    // message, once
    EXPECT_EQ(assemble_small(dir, " .block 16777216\n .dw $&$FFFF\n", "", &run).size(), 16777216u);
    EXPECT_EQ(run.console,
              two_pass_console("", "prog.asm line 2: The program's image exceeds 16777216 bytes.\n"));
    EXPECT_EQ(run.status, 1);
}

// Hidden lines are still assembled: the bytes of ld a,1 are in the output, and the address goes on
// from 0001 to 0003.
TEST(DirectiveRun, NolistHidesLinesUntilList)
{
    temp_dir dir;
    std::string bytes = assemble_small(dir,
                                       " nop\n"
                                       " .nolist\n"
                                       " ld a,1\n"
                                       " .list\n"
                                       " ld a,2\n",
                                       "-T");
    EXPECT_EQ(bytes, hex_bytes("00 3E 01 3E 02"));
    // The line number and address of the .nolist line are already written when the directive takes
    // effect, and the rest of its row is not. The next listed line, number 5, therefore continues
    // on the same row. The .list line itself stays hidden.
    EXPECT_EQ(dir.read("prog.lst"),
              "Table file generated by Tolvern's Assembler\n"
              "    1 0000: 00 -  -  -   nop\n"
              "    2 0001:     5 0003: 3E 02 -  -   ld a,2\n"
              "    6 0005: \n");
}

// A .NOLIST still in force when pass 1 ends does not hide the start of pass 2.
TEST(DirectiveRun, ListingStartsOnInPassTwo)
{
    temp_dir dir;
    assemble_small(dir, " nop\n .nolist\n nop\n", "-T");
    // The listing ends right after the address of the .nolist line. Neither the last nop nor the
    // closing row with the end address appears.
    EXPECT_EQ(dir.read("prog.lst"),
              "Table file generated by Tolvern's Assembler\n"
              "    1 0000: 00 -  -  -   nop\n"
              "    2 0001: ");
}

// A .NOLIST in an included file holds after the include, until a .LIST of the including file.
TEST(DirectiveRun, NolistInIncludedFileHoldsAfterIt)
{
    temp_dir dir;
    dir.write("inc.asm", " nop\n .nolist\n");
    std::string bytes = assemble_small(dir,
                                       " nop\n"
                                       "#include \"inc.asm\"\n"
                                       " nop\n"
                                       " .list\n"
                                       " .db 1\n",
                                       "-T");
    EXPECT_EQ(bytes, hex_bytes("00 00 00 01"));
    EXPECT_EQ(dir.read("prog.lst"),
              "Table file generated by Tolvern's Assembler\n"
              "    1 0000: 00 -  -  -   nop\n"
              "    2 0001: -  -  -  -  #include \"inc.asm\"\n"
              "    1 0001: 00 -  -  -   nop\n"
              "    2 0002:     5 0003: 01 -  -  -   .db 1\n"
              "    6 0004: \n");
}

// Without -T there is no listing to switch, so both directives are accepted with no effect on the
// bytes and prog.lst is not created.
TEST(DirectiveRun, ListWithoutListingFile)
{
    temp_dir dir;
    run_result run;
    EXPECT_EQ(assemble_small(dir, " .nolist\n .db 1\n .list\n .db 2\n", "", &run),
              hex_bytes("01 02"));
    EXPECT_FALSE(dir.exists("prog.lst"));
    EXPECT_EQ(run.status, 0);
}

// Entries added to an existing group and as a new group leave the other entries in place, and
// pass 2 does not add them again.
TEST(DirectiveRun, AddedInstructionsKeepTheTable)
{
    temp_dir dir;
    run_result run;
    // The first directive extends the LD group the table already has, and the second opens a HALT
    // group from a lower-case name. The ld hl, rlc and nop lines use entries of the small table,
    // which must still be found afterwards.
    std::string bytes = assemble_small(dir,
                                       " .addinstr LD C,* 0E 2 NOP 1\n"
                                       " .addinstr halt \"\" 76 1\n"
                                       " ld c,9\n"
                                       " ld hl,$1234\n"
                                       " halt\n"
                                       " rlc (ix+1)\n"
                                       " nop\n",
                                       "-S", &run);
    EXPECT_EQ(bytes, hex_bytes("0E 09 21 34 12 76 DD CB 01 06 00"));
    EXPECT_EQ(run.console, two_pass_console("", ""));
    std::string stats = dir.read("stats.txt");
    // One use is counted as 1, although the line is met in both passes.
    EXPECT_NE(stats.find("LD    C,*\t1\n"), std::string::npos) << stats;
    // This check must stand beside the next one: without any HALT group, find and rfind would both
    // return npos and compare equal.
    EXPECT_NE(stats.find("HALT group"), std::string::npos) << stats;
    // The first and the last occurrence being the same proves there is a single group, so pass 2
    // added no second one.
    EXPECT_EQ(stats.find("HALT group"), stats.rfind("HALT group")) << stats;
}

// The directive does nothing in pass 1, which runs to its end. In pass 2 it stops the run with 1+2
// = 3 as the exit status; the two bytes before it are kept and the 3 after it is not written.
TEST(DirectiveRun, ErrorEndsTheRunWithItsValue)
{
    temp_dir dir;
    run_result run;
    dir.write("TASM80.TAB", small_table());
    dir.write("prog.asm", " .db 1,2\n .error 1+2\n .db 3\n");
    run = run_assembler(dir, "prog.asm -T");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(dir.read("prog.bin"), hex_bytes("01 02"));
    // The text is spelled out because no second "Done." follows when the run ends inside pass 2.
    EXPECT_EQ(run.console, "Tolvern's Assembler, June 2006\nPass 1 ...\nDone.\nPass 2 ...\n");
    EXPECT_EQ(dir.read("prog.lst"),
              "Table file generated by Tolvern's Assembler\n"
              "    1 0000: 01 02 -  -   .db 1,2\n"
              "    2 0002: ");
}

// The message about the value must still reach the console although the run ends on this line. The
// status is 255, the same FF that a failed .db item writes.
TEST(DirectiveRun, ErrorWithFailedValueShowsTheError)
{
    temp_dir dir;
    run_result run;
    assemble_small(dir, " .error nowhere\n", "", &run);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.console, "Tolvern's Assembler, June 2006\nPass 1 ...\nDone.\nPass 2 ...\n"
                           "prog.asm line 1: Label error in nowhere\n");
}

// Name and contents are shown in upper case except inside quotes, where Hi keeps its case. KOVRA
// is known without a #define in the source and has empty contents, which is no error.
TEST(DirectiveRun, ShowPrintsInBothPasses)
{
    temp_dir dir;
    run_result run;
    assemble_small(dir, "#define NAME ld a,\"Hi\"\n .show  name\n .show kovra\n", "", &run);
    std::string shown = "NAME = LD A,\"Hi\"\nKOVRA = \n";
    EXPECT_EQ(run.console, two_pass_console(shown, shown));
    EXPECT_EQ(run.status, 0);
}

// Blanks are removed before the lookup, so the two words become the one name NOTHINGHERE.
TEST(DirectiveRun, ShowOfUnknownName)
{
    temp_dir dir;
    run_result run;
    assemble_small(dir, " .show nothing here\n", "", &run);
    std::string message = "prog.asm line 1: Define NOTHINGHERE not found for show.\n";
    EXPECT_EQ(run.console, two_pass_console(message, message));
    EXPECT_EQ(run.status, 1);
}

// Each reports in the passes in which the directive acts; none of them emits anything.
static const struct { const char *source; int pass1; int pass2; } missing_cases[] = {
    {" .org\n", 1, 1},
    {" .fill\n", 1, 1},
    {" .block\n", 1, 1},
    {" .show\n", 1, 1},
    {" .addinstr\n", 1, 0},
    {" .error\n", 0, 1},
};

TEST(DirectiveRun, MissingArgument)
{
    for (const auto &c : missing_cases) {
        SCOPED_TRACE(c.source);
        // The name in the message has no dot. Skipping two characters drops the blank and the dot,
        // and the length less 3 also drops the line break: " .org\n" has 6 characters, which
        // leaves the 3 of "org".
        std::string name(c.source + 2, strlen(c.source) - 3);
        std::string message = "prog.asm line 1: No argument for directive " + name + ".\n";
        temp_dir dir;
        run_result run;
        EXPECT_EQ(assemble_small(dir, std::string(c.source) + " .db $\n", "", &run),
                  hex_bytes("00"));
        // The flags choose the passes: .addinstr reports only in pass 1, where entries are added,
        // and .error only in pass 2, where it acts.
        EXPECT_EQ(run.console, two_pass_console(c.pass1 ? message : "", c.pass2 ? message : ""));
        EXPECT_EQ(run.status, 1);
    }
}

// A define whose contents name it again stops the directive at a fixed depth, once per pass,
// however the nesting branches.
TEST(DirectiveRun, EndlessDefineItems)
{
    temp_dir dir;
    run_result run;
    std::string bytes = assemble_small(dir,
                                       "#define SELF 1,SELF\n"
                                       "#define TWICE TWICE,TWICE\n"
                                       " .db SELF,7\n"
                                       " .dw TWICE\n"
                                       " .db $\n",
                                       "", &run);
    std::string limit = std::to_string(MAX_DIRECTIVE_LEVEL);
    // SELF writes one 01 on every level until the limit stops the directive, so the 7 after it is
    // never reached. TWICE holds no plain item and writes nothing. The last byte is the address,
    // equal to the number of 01 bytes, and needs MAX_DIRECTIVE_LEVEL - 1 to fit in a byte.
    EXPECT_EQ(bytes, std::string(MAX_DIRECTIVE_LEVEL - 1, '\x01') +
                         (char)(MAX_DIRECTIVE_LEVEL - 1));
    // One message for the .dw line shows that the whole directive is given up at the limit. Going
    // on with the second TWICE of every level would double the work with each level and repeat the
    // message.
    std::string messages = "prog.asm line 3: Define items nested more than " + limit +
                           " levels deep.\nprog.asm line 4: Define items nested more than " +
                           limit + " levels deep.\n";
    EXPECT_EQ(run.console, two_pass_console(messages, messages));
    EXPECT_EQ(run.status, 1);
}

// A directive's name must match as a whole: .dbx is not taken as .db with something after it. The
// message keeps the name as written, and both passes report it.
TEST(DirectiveRun, NotADirective)
{
    temp_dir dir;
    run_result run;
    assemble_small(dir, " .dbx 1\n", "", &run);
    std::string message = "prog.asm line 1: Assembly command .dbx not found.\n";
    EXPECT_EQ(run.console, two_pass_console(message, message));
}
