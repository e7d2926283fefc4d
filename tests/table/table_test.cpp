#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

struct TableTest : ::testing::Test {
    void SetUp() override
    {
        reset_state();
        current_file_name = "TASM80.TAB";
    }
    void TearDown() override { reset_state(); }
    static int add(const char *line)
    {
        std::string text = line;
        return add_instruction(&text[0]);
    }
    // Mnemonic, first and count of every record, in cmd_inf's order.
    static std::string groups()
    {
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
    EXPECT_EQ(total_commands, 0);
    EXPECT_EQ(total_mnemonics, 0);
    EXPECT_EQ(total_errors, 4);
}

// The length must hold the opcode's bytes and a byte per operand (a ZBIT bit number goes into
// the opcode) and be at most MAX_INSTRUCTION_BYTES.
TEST_F(TableTest, LengthMustHoldOpcodeAndOperands)
{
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
    EXPECT_EQ(total_errors, 8);
}

TEST_F(TableTest, ClassAboveOneDroppedSilently)
{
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

// What a run changes in the table (uses that reorder the mnemonics, an added line) is undone by
// restoring a saved table, name lookup included.
TEST_F(TableTest, RestoreUndoesUsesAndAddedLines)
{
    add("LD A,* 3E 2 NOP 1");
    add("NOP \"\" 00 1 NOP 1");
    table_snapshot saved = save_table();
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
    EXPECT_EQ(find_mnemonic("LD"), 0);
    EXPECT_EQ(find_mnemonic("NOP"), 1);
    EXPECT_EQ(find_mnemonic("HALT"), -1);
}

TEST(ConvHex, ReadsAnyText)
{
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
