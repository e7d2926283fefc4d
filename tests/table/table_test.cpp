/*
 * Checks how instruction lines become the table: command_set holds the entries, and cmd_inf holds
 * a record per mnemonic that points at its run of entries. The fixture tests feed single lines to
 * add_instruction and look at the returned index, the counters, the console and both tables. The
 * TableText tests load whole texts in two ways and compare the results as strings, and the last
 * test covers conv_hex. The tables, counters and reader are globals, so the tests that use them go
 * through reset_state before they load anything.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

// Gives each test an empty table and leaves one behind, so that no test depends on which ran
// before it.
struct TableTest : ::testing::Test {
    void SetUp() override
    {
        reset_state();
        // Set after the reset, so that the reset can't undo it; the expected error messages begin
        // with this name.
        current_file_name = "TASM80.TAB";
    }
    void TearDown() override { reset_state(); }
    static int add(const char *line)
    {
        // add_instruction takes a writable char pointer, so the literal is copied first. The
        // result is the new entry's index in command_set, or -1 when the line isn't stored.
        std::string text = line;
        return add_instruction(&text[0]);
    }
    // Mnemonic, first and count of every record, in cmd_inf's order.
    static std::string groups()
    {
        // "LD 0 2;NOP 2 1;" means that LD owns entries 0 and 1 of command_set and NOP owns entry
        // 2.
        std::string text;
        for (const mnemonic_entry &record : cmd_inf)
            text += record.name + " " + std::to_string(record.first) + " " +
                    std::to_string(record.count) + ";";
        return text;
    }
};

TEST_F(TableTest, GroupsInFirstAppearanceOrder)
{
    EXPECT_EQ(add("LD A,* 3E 2 NOP 1"), 0);
    EXPECT_EQ(add("LD B,* 06 2 NOP 1"), 1);
    EXPECT_EQ(add("NOP \"\" 00 1 NOP 1"), 2);
    EXPECT_EQ(groups(), "LD 0 2;NOP 2 1;");
    EXPECT_EQ(total_commands, 3);
    EXPECT_EQ(total_mnemonics, 2);
}

TEST_F(TableTest, InsertionMovesLaterGroups)
{
    add("LD A,* 3E 2 NOP 1");
    add("NOP \"\" 00 1 NOP 1");
    add("JR * 18 2 R1 1");
    // The new LD entry goes right behind the group's last one, at index 1, so NOP's first moves
    // from 1 to 2 and JR's from 2 to 3. A stale first would make a mnemonic point at another one's
    // patterns.
    EXPECT_EQ(add("LD C,* 0E 2 NOP 1"), 1);
    EXPECT_EQ(groups(), "LD 0 2;NOP 2 1;JR 3 1;");
    EXPECT_EQ(command_set[1].args, "C,*");
    EXPECT_EQ(command_set[2].args, "\"\"");
    EXPECT_EQ(command_set[3].args, "*");
    EXPECT_EQ(add("NOP X 01 1"), 3);
    EXPECT_EQ(groups(), "LD 0 2;NOP 2 2;JR 4 1;");
    EXPECT_EQ(total_commands, 5);
}

TEST_F(TableTest, StoresColumnsUpperCased)
{
    // The length column is an expression, so 2+1 is stored as 3, while the opcode column is plain
    // hexadecimal.
    ASSERT_EQ(add("ld a,* 3e 2+1 r1 1"), 0);
    const instruction_entry &entry = command_set[0];
    EXPECT_EQ(cmd_inf[0].name, "LD");
    EXPECT_EQ(entry.args, "A,*");
    EXPECT_EQ(entry.opcode, 0x3E);
    EXPECT_EQ(entry.nbytes, 3);
    EXPECT_EQ(entry.rule, RULE_R1);
    EXPECT_EQ(entry.uses, 0);
    ASSERT_EQ(add("CP 'a' FE 2"), 1);
    EXPECT_EQ(command_set[1].args, "'a'");   // quoted text keeps its case
    EXPECT_EQ(command_set[1].nbytes, 2);
    EXPECT_EQ(command_set[1].rule, RULE_NOP);
}

TEST_F(TableTest, MissingColumnNamesNextStep)
{
    // The step named is the one after the missing column: NOP alone lacks its arguments and
    // reports opcode, and a blank line lacks even the mnemonic and reports instr.
    static const struct { const char *line, *step; } cases[] = {
        {"  \t", "instr"},
        {"NOP", "opcode"},
        {"NOP \"\"", "nbytes"},
        {"NOP \"\" 00", "rule"},
    };
    line_number = 4;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        testing::internal::CaptureStdout();
        EXPECT_EQ(add(c.line), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("TASM80.TAB line 4: Missing data at ") + c.step +
                      " step of new instruction\n");
    }
    // A line that breaks off must leave no trace in either table, not even a mnemonic without
    // entries; each of the four adds one error.
    EXPECT_EQ(total_commands, 0);
    EXPECT_EQ(total_mnemonics, 0);
    EXPECT_EQ(total_errors, 4);
}

// The length must hold the opcode's bytes and a byte per operand (a ZBIT bit number goes into
// the opcode) and be at most MAX_INSTRUCTION_BYTES.
TEST_F(TableTest, LengthMustHoldOpcodeAndOperands)
{
    // The lower bound is worked out per line: LD (IX*),* with 36DD has two opcode bytes and two
    // operands, so at least 4, and opcode 12345678 alone takes 4. The 256+1 row must be refused as
    // 257; cut down to one byte before the check, it would pass as 1.
    static const struct { const char *line; const char *message; } cases[] = {
        {"LD A,* 3E 0 NOP 1", "Length 0 of new instruction is outside 2 to 8 bytes"},
        {"NOP \"\" 00 1000 NOP 1", "Length 1000 of new instruction is outside 1 to 8 bytes"},
        {"NOP \"\" 00 256+1 NOP 1", "Length 257 of new instruction is outside 1 to 8 bytes"},
        {"LD (IX*),* 36DD 3 ZIX 1", "Length 3 of new instruction is outside 4 to 8 bytes"},
        {"JP * C3 -1 NOP 1", "Length -1 of new instruction is outside 2 to 8 bytes"},
        {"X \"\" 12345678 3", "Length 3 of new instruction is outside 4 to 8 bytes"},
        {"SET *,(IX*) C6CBDD 4 ZBIT 1", "Length 4 of new instruction is outside 5 to 8 bytes"},
        {"NOP \"\" 00 0 NOP 1", "Length 0 of new instruction is outside 1 to 8 bytes"},
        {"LD A,* 3E 2 NOP 1", nullptr},
        {"LD (IX*),* 36DD 4 ZIX 1", nullptr},
        {"BIT *,A 47CB 2 ZBIT 1", nullptr},
        {"BIT *,(IX*) CBDD 4 ZBIT 1 0 4600", nullptr},
        {"X \"\" 00 8", nullptr},
    };
    line_number = 7;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Accepted rows pile up in the table, so a refused row is checked against the count just
        // before it rather than against zero.
        int before = total_commands;
        testing::internal::CaptureStdout();
        int index = add(c.line);
        std::string console = testing::internal::GetCapturedStdout();
        if (c.message) {
            EXPECT_EQ(index, -1);
            EXPECT_EQ(console, std::string("TASM80.TAB line 7: ") + c.message + "\n");
            EXPECT_EQ(total_commands, before);
        } else {
            EXPECT_GE(index, 0);
            EXPECT_EQ(console, "");
        }
    }
    // One error for each row with a message, and none for the accepted rows.
    EXPECT_EQ(total_errors, 8);
}

TEST_F(TableTest, ClassAboveOneDroppedSilently)
{
    // The class is the column after the rule and is an expression too, so 1+1 counts as 2 and is
    // dropped. Zero, negative and absent classes are kept. A dropped line returns -1 like a faulty
    // one, but prints nothing.
    static const struct { const char *line; bool stored; } cases[] = {
        {"X * 12 2 NOP 2", false},
        {"X * 12 2 NOP 1+1", false},
        {"X * 12 2 NOP 1", true},
        {"X * 12 2 NOP 0", true},
        {"X * 12 2 NOP -5", true},
        {"X * 12 2", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Starting afresh for each row makes 0 the index of a stored line and 1 the total.
        reset_state();
        testing::internal::CaptureStdout();
        EXPECT_EQ(add(c.line), c.stored ? 0 : -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(total_commands, c.stored ? 1 : 0);
        EXPECT_EQ(total_mnemonics, c.stored ? 1 : 0);
    }
}

TEST_F(TableTest, RuleAndOrColumns)
{
    // The or column is hexadecimal and follows the shift, so it can't be given without one. Its
    // low 16 bits are split into two bytes: 51234 loses the leading 5 and gives 0x34 low and 0x12
    // high. An unknown rule name such as FOO falls back to RULE_NOP.
    static const struct { const char *line; int rule, or_low, or_high; } cases[] = {
        {"X * 12 2", RULE_NOP, 0, 0},
        {"X * 12 2 FOO", RULE_NOP, 0, 0},
        {"X * 12 2 nop", RULE_NOP, 0, 0},
        {"X * 12 2 ZBIT", RULE_ZBIT, 0, 0},
        {"X * 12 2 R1", RULE_R1, 0, 0},
        {"X * 12 2 zix", RULE_ZIX, 0, 0},
        {"BIT *,(IX*) CBDD 4 ZBIT 1 0 4600", RULE_ZBIT, 0x00, 0x46},
        {"X * 12 2 NOP 1 5", RULE_NOP, 0, 0},              // a shift without or
        {"X * 12 2 NOP 1 0 51234 extra", RULE_NOP, 0x34, 0x12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        reset_state();
        ASSERT_EQ(add(c.line), 0);
        EXPECT_EQ(command_set[0].rule, c.rule);
        EXPECT_EQ(command_set[0].or_low, c.or_low);
        EXPECT_EQ(command_set[0].or_high, c.or_high);
    }
}

TEST_F(TableTest, TablesGrowWithoutLimit)
{
    std::string pattern(300, 'A');
    for (int i = 0; i < 3000; i++) {
        std::string line = "M" + std::to_string(i % 250) + " " + pattern + " 00 1";
        ASSERT_NE(add(line.c_str()), -1);
    }
    EXPECT_EQ(total_commands, 3000);
    EXPECT_EQ(total_mnemonics, 250);
    EXPECT_EQ(command_set[0].args, pattern);
    for (int i = 0; i < total_mnemonics; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cmd_inf[i].first, i * 12);   // each group stays together, in order
        EXPECT_EQ(cmd_inf[i].count, 12);
    }
}

// The lists a mnemonic's patterns are tried from hold, for each first character of the
// arguments, the group's offsets whose pattern may start so, in order; also when lines join a
// group whose lists were made already, with another group standing after it.
TEST_F(TableTest, CandidatesFollowAddedLines)
{
    static const char *const lines[] = {"X A,* 01 2", "X * 02 2", "X B 03 1", "Y \"\" 00 1",
                                        "X (HL) 04 1", "X *,C 05 2", "X B,* 06 2", "X C 07 1",
                                        "X ** 08 3"};
    const size_t total = sizeof lines / sizeof lines[0];
    // Each round builds the lists at a different moment. With made at 1 they cover only "X A,*"
    // and must take in the later X lines as they come; with made at 9 they are built once over the
    // finished group.
    for (size_t made = 1; made <= total; made++) {
        SCOPED_TRACE(made);
        reset_state();
        for (size_t i = 0; i < total; i++) {
            add(lines[i]);
            // Called only for its effect of building the lists; the result isn't needed here.
            if (i + 1 == made)
                group_candidates(find_mnemonic("X"), 'A');   // the lists are made now
        }
        int x = find_mnemonic("X");
        const mnemonic_entry &record = cmd_inf[x];
        for (int c = 0; c < 256; c++) {
            // The expected list is worked out the slow way, by asking may_start about every
            // pattern of the group. Offsets count from record.first, so they stay valid when the
            // group itself moves.
            std::vector<int32_t> expected;
            for (int32_t offset = 0; offset < record.count; offset++) {
                if (may_start(command_set[record.first + offset].args, (unsigned char)c))
                    expected.push_back(offset);
            }
            EXPECT_EQ(group_candidates(x, (unsigned char)c), expected) << c;
        }
        // The copy must come before the rebuild, because record refers to the same cmd_inf element
        // that is rebuilt. Lists grown line by line must equal those made in one go.
        std::vector<uint32_t> heads = record.heads;
        cmd_inf[x].candidates_for = 0;   // made again, from the whole group
        group_candidates(x, 'A');
        EXPECT_EQ(record.heads, heads);
    }
}

// What a run changes in the table (uses that reorder the mnemonics, an added line) is undone by
// restoring a saved table, name lookup included.
TEST_F(TableTest, RestoreUndoesUsesAndAddedLines)
{
    add("LD A,* 3E 2 NOP 1");
    add("NOP \"\" 00 1 NOP 1");
    table_snapshot saved = save_table();
    // The use moves NOP ahead of LD in cmd_inf but leaves command_set as it is, which is why NOP
    // comes first below while its entry stands behind LD's. Adding LD B then shifts NOP from 1 to
    // 2 and HALT from 2 to 3.
    count_use(1, 1);
    add("HALT \"\" 76 1 NOP 1");
    add("LD B,* 06 2 NOP 1");
    EXPECT_EQ(groups(), "NOP 2 1;LD 0 2;HALT 3 1;");
    restore_table(saved);
    EXPECT_EQ(groups(), "LD 0 1;NOP 1 1;");
    EXPECT_EQ(total_commands, 2);
    EXPECT_EQ(total_mnemonics, 2);
    EXPECT_EQ(command_set[1].uses, 0);
    EXPECT_EQ(cmd_inf[1].uses, 0u);
    // The lookup must return positions in the restored order, and must no longer find HALT, which
    // was added after the save.
    EXPECT_EQ(find_mnemonic("LD"), 0);
    EXPECT_EQ(find_mnemonic("NOP"), 1);
    EXPECT_EQ(find_mnemonic("HALT"), -1);
}

// The table, mnemonic by mnemonic and entry by entry, as text to compare.
static std::string table_dump()
{
    // The use counts are left out of this text, so a difference there would not show in a
    // comparison.
    std::string text;
    for (const mnemonic_entry &record : cmd_inf)
        text += record.name + " " + std::to_string(record.first) + " " +
                std::to_string(record.count) + ";";
    for (const instruction_entry &entry : command_set)
        text += "\n" + entry.args + " " + std::to_string(entry.opcode) + " " +
                std::to_string(entry.nbytes) + " " + std::to_string(entry.rule) + " " +
                std::to_string(entry.or_low) + " " + std::to_string(entry.or_high);
    return text;
}

// The console, the table and the line the reader stands on after loading text.
static std::string finish_load()
{
    // Ends the capture that the caller began, so each loader must start one before it reads
    // anything. The line number is part of the result, which makes both loaders agree on where the
    // reader stops as well as on the table.
    std::string console = testing::internal::GetCapturedStdout();
    return console + table_dump() + "\nat line " + std::to_string(statement_line());
}

// A table file read a line at a time by get_line, each line that is an instruction given to
// add_instruction: the way the program read its table before it read the text whole.
static std::string load_by_lines(const temp_dir &dir, const std::string &text)
{
    reset_state();
    dir.write("T.TAB", text);
    FILE *file = fopen(dir.file("T.TAB").c_str(), "rb");
    read_file("T.TAB", file);
    testing::internal::CaptureStdout();
    std::string line;
    while (get_line(file, line)) {
        start_line_work();
        fit_string(line);
        // Only a line whose first character after blanks is A to Z goes on, as get_line returned
        // it; empty lines and those starting with '#' or '.' are passed over.
        const char *first = line.c_str() + strspn(line.c_str(), " \t");
        if (*first >= 'A' && *first <= 'Z')
            add_instruction(&line[0]);
        // Shown after each line, so that queued errors stand in the console between the messages
        // of the lines around them.
        show_parse_errors();
    }
    fclose(file);
    return finish_load();
}

static std::string load_whole(const std::string &text)
{
    reset_state();
    // The same name as in load_by_lines, so that messages naming the file can match; no file is
    // opened, since the text comes from memory.
    read_file("T.TAB", nullptr);
    testing::internal::CaptureStdout();
    load_table_text(text.c_str(), text.size());
    return finish_load();
}

// Texts that take each of the reader's rules: comments, quotes, character constants, '\' that
// splits a line or, in a define, does not, line ends of every kind, NULs, a byte order mark.
static const char *const reader_rule_cases[] = {
    "",
    "\n",
    "NOP \"\" 00 1 NOP 1",
    "NOP \"\" 00 1 NOP 1\n",
    "\xEF\xBB\xBFNOP \"\" 00 1\nNOP\n",
    "LD A,* 3E 2 ; a comment\nLD B\n",
    "; a comment \"\nNOP\n  \tHALT \"\" 76\n",
    "NOP \"\" 00 1 \\ LD\\LD A\n",
    "X \";\" 00 \n X \";\" 00 1\n",
    "X ';' 00 \nX ';' 00 1\nX '\\;' 00\nX '\\'' 00\n",
    "X \"a\\\"b\" 00\nX a\\\"b 00\n",
    "#DEFINE X \\ NOP\nNOP #def \\ X\nNOP #de \\ X\n",
    ".DEFINE X \\ NOP\n .defcont \\ NOP\n.DEFX \\ NOP\n.DEF\\NOP\n",
    "NOP\r\nNOP\rNOP\n\rNOP;c\r\nNOP;c\rNOP\r",
    "ld a,* 3e 2 r1 1\nLD \"\"\"\" 00 1\nLD \"\"x\"\" 00\nLD x\"\" 00 \"\"\nLD \"\"\"",
    "X * 12 2 NOP 1 0 51234 extra words\nX * 12 2 nop 1+1\nX * 12 1) zix\n",
    "LD A,* 3E 2 NOP 1\nNOP \"\" 00 1\n\nLD B,* 06 2\nNOP X 01\n",
};

TEST(TableText, ReadAsGetLineReadsIt)
{
    temp_dir dir;
    for (const char *text : reader_rule_cases) {
        SCOPED_TRACE(text);
        std::string bytes = text;
        EXPECT_EQ(load_whole(bytes), load_by_lines(dir, bytes));
    }
    // the case with NULs, whole
    static const char with_nuls[] = "NOP \"\" 00 1\nX\0Y 00 1\nNO\0P\n\0NOP\nNOP 1 2 3\0";
    // Built with an explicit length, because a string made from the bare pointer would end at the
    // first NUL. The 1 taken off is the literal's own terminator; the NUL written at the end stays
    // in the text.
    std::string nuls(with_nuls, sizeof with_nuls - 1);
    EXPECT_EQ(load_whole(nuls), load_by_lines(dir, nuls));
    // These tests have no fixture to clean up after them, so the globals are reset by hand.
    reset_state();
}

// Texts made at random from the pieces the reader's rules look at, in a fixed sequence.
TEST(TableText, RandomTextsReadAsGetLineReadsThem)
{
    // The NUL piece must stay last, because the loop below recognises it by its index. The line
    // feed is listed three times to make it likelier, so that the texts have more lines.
    static const char *const pieces[] = {
        "LD", "nop", "X", " ", "  ", "\t", "A,*", "(IX*)", "\"\"", "\"", "'", "'a'", "'\\''",
        "\\", ";", "; c", "#", "#def", "#DEFINE ", ".define ", ".DEFCONT", "\r", "\n", "\r\n",
        "\n", "\n", "00", "3E", "1", "2", "1+", ")", "ZIX", "R1", "9", "ff", "*", "\0",
    };
    const size_t total = sizeof pieces / sizeof pieces[0];
    temp_dir dir;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on every machine and a
        // failing round can be repeated. The low 8 bits are dropped because in a generator of this
        // kind they repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 1000; round++) {
        // About one text in twenty starts with a byte order mark. The piece count runs from 0 to
        // 39, so empty texts occur too.
        std::string text = next(20) == 0 ? "\xEF\xBB\xBF" : "";
        int count = (int)next(40);
        for (int i = 0; i < count; i++) {
            size_t piece = next((uint32_t)total);
            text += piece == total - 1 ? std::string(1, '\0') : std::string(pieces[piece]);
        }
        SCOPED_TRACE(text);
        std::string whole = load_whole(text);
        // ASSERT_EQ stops at the first text that differs, and the trace above prints it.
        ASSERT_EQ(whole, load_by_lines(dir, text));
    }
    reset_state();
}

TEST(ConvHex, ReadsAnyText)
{
    // Letters count on from A as 10, so G gives 16. Nine digits make 36 bits, and the first digit
    // of 123456789 falls off the top; FFFFFFFF fills all 32 bits and reads as -1 in the signed
    // result.
    static const struct { const char *text; int32_t value; } cases[] = {
        {"46ED", 0x46ED},
        {"ff", 255},
        {"", 0},
        {"0", 0},
        {"G", 16},                      // no character is refused
        {"123456789", 0x23456789},      // wraps at 32 bits
        {"FFFFFFFF", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(conv_hex(c.text), c.value);
    }
}
