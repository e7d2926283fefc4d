/*
 * Checks how directive text is split into items, matched against names and defines, and carried
 * out on the assembler's global state. Tables of cases drive the parsing checks. The listing and
 * ADDINSTR tests set pass_one or the listing globals by hand before they call do_directive, so the
 * order of their steps matters.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

struct DirectiveTest : ::testing::Test {
    void SetUp() override { reset_state(); }
};

// The items of a list, read the way the data directives read them.
static std::vector<std::string> items_of(const char *list)
{
    std::string text = list;
    std::vector<std::string> items;
    char *rest = &text[0];
    // next_char drops the blanks before an item and returns null at the end of the text, so "1 , 2
    // " gives "1 " and "2 ", and the comma ending "1," opens no empty last item.
    while ((rest = next_char(rest)) != nullptr) {
        std::string item;
        rest = get_item(rest, item);
        items.push_back(item);
    }
    return items;
}

// A stray ')' must not take the depth below zero: in "1)+(2,3),4" the '(' would then only bring it
// back to 0, and the comma inside (2,3) would split.
static const struct { const char *text; std::vector<std::string> items; } item_cases[] = {
    {"1,2", {"1", "2"}},
    {"1 , 2 ", {"1 ", "2 "}},
    {"1,,2", {"1", "", "2"}},
    {"1,", {"1"}},
    {"a,(b,c),'x,y'", {"a", "(b,c)", "'x,y'"}},
    {"\"a,b\",\"c\\\",d\",e", {"\"a,b\"", "\"c\\\",d\"", "e"}},
    {"'(',5", {"'('", "5"}},
    {"1+2), 5", {"1+2)", "5"}},            // the unmatched ')' stays with its item
    {"1)+(2,3),4", {"1)+(2,3)", "4"}},
    {"f(1,2)), 3)", {"f(1,2))", "3)"}},
    {"1)\"),\",2", {"1)\"),\"", "2"}},     // quotes after a stray ')' still count
    {"')',(')'),\"\\\"\"", {"')'", "(')')", "\"\\\"\""}},
    {"'\"',1,'\\\\',2", {"'\"'", "1", "'\\\\'", "2"}},   // character constants are units
};

TEST_F(DirectiveTest, ItemsSplitAtTopLevelCommas)
{
    for (const auto &c : item_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(items_of(c.text), c.items);
    }
}

static const struct { const char *item; bool is_define; } define_item_cases[] = {
    {"LIST3", true},
    {"list3 ", true},
    {"li st3", true},      // names are packed before they are looked up
    {"LIST3+1", false},
    {"LIST3(1)", false},
    {"LIST3)", false},
    {"OTHER", false},
    {"", false},
};

TEST_F(DirectiveTest, ItemNamingADefine)
{
    std::string name = "LIST3", contents = "1,2,3";
    int position = insert_define(&name[0], &contents[0]);
    for (const auto &c : define_item_cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(item_define(c.item), c.is_define ? position : -1);
    }
}

// What the listing holds after one byte is emitted in pass 2.
static std::string listed_after_byte(FILE *listing)
{
    pass_one = 0;
    tfputc(0xAB);
    pass_one = 1;
    flush_listing();
    fflush(listing);
    rewind(listing);
    std::string text;
    int c;
    while ((c = fgetc(listing)) != EOF)
        text.push_back((char)c);
    // Leaves the position at the end for the next write, so a later call returns the whole listing
    // so far, not just its own byte.
    fseek(listing, 0, SEEK_END);
    return text;
}

TEST_F(DirectiveTest, ListSwitchesFollowTheOpenedListing)
{
    FILE *listing = tmpfile();
    ASSERT_NE(listing, nullptr);
    tabBackup = tabFile = listing;
    tfputc = tabfputc;
    do_directive(DIR_NOLIST, nullptr);
    EXPECT_EQ(tabFile, nullptr);
    EXPECT_EQ(listed_after_byte(listing), "");
    do_directive(DIR_LIST, nullptr);
    EXPECT_EQ(tabFile, listing);
    EXPECT_EQ(listed_after_byte(listing), "AB ");

    // With no opened listing DIR_LIST has nothing to restore, so the third byte goes nowhere and
    // the text stays as it was.
    tabBackup = nullptr;
    do_directive(DIR_LIST, nullptr);
    EXPECT_EQ(tabFile, nullptr);
    EXPECT_EQ(listed_after_byte(listing), "AB ");
    fclose(listing);
}

TEST_F(DirectiveTest, AddinstrAddsInPassOneOnly)
{
    std::string line = "HALT \"\" 76 1 NOP 1";
    pass_one = 0;
    do_directive(DIR_ADDINSTR, &line[0]);
    EXPECT_EQ(total_commands, 0);
    pass_one = 1;
    // Set afresh so that the second call does not depend on what the first left in the buffer.
    line = "HALT \"\" 76 1 NOP 1";
    do_directive(DIR_ADDINSTR, &line[0]);
    EXPECT_EQ(total_commands, 1);
    ASSERT_EQ(cmd_inf.size(), 1u);
    EXPECT_EQ(cmd_inf[0].name, "HALT");
}

// handle_directive returns 0 for a recognised name, the reverse of handled. A blank may follow the
// '.', but one inside the name ends it, so ".d b" looks up "d".
static const struct { const char *text; int handled; } recognise_cases[] = {
    {".db 1", 1},
    {". DB 1", 1},
    {".Word", 1},
    {".", 0},
    {".dbx 1", 0},
    {".d b", 0},
};

TEST_F(DirectiveTest, RecognisesTheNames)
{
    for (const auto &c : recognise_cases) {
        SCOPED_TRACE(c.text);
        std::string word = ".", text = c.text;
        EXPECT_EQ(handle_directive(&word[0], &text[0]), c.handled ? 0 : 1);
    }
}

// The whole text must match, so one letter more or less fails. The last case is "DB" with the top
// bit set in both bytes (0x44 + 0x80 = 0xC4), which a case fold that masks bits would take for the
// name.
static const struct { const char *name; int directive; } name_cases[] = {
    {"DB", DIR_DB}, {"db", DIR_DB}, {"Dw", DIR_DW}, {"equ", DIR_EQU}, {"LIST", DIR_LIST},
    {"nolist", DIR_NOLIST}, {"END", DIR_END}, {"org", DIR_ORG}, {"byte", DIR_BYTE},
    {"WORD", DIR_WORD}, {"fill", DIR_FILL}, {"Block", DIR_BLOCK}, {"addinstr", DIR_ADDINSTR},
    {"ADDINSTR", DIR_ADDINSTR}, {"echo", DIR_ECHO}, {"error", DIR_ERROR}, {"show", DIR_SHOW},
    {"text", DIR_TEXT}, {"ds", DIR_DS}, {"incbin", DIR_INCBIN}, {"align", DIR_ALIGN},
    {"", -1}, {"D", -1}, {"DBX", -1}, {"ADDINSTRS", -1}, {"ADDINST", -1}, {"D\"B", -1},
    {"\"DB\"", -1}, {"D B", -1}, {"db ", -1}, {"EQUEQUEQU", -1}, {"DEFB", -1}, {"\xc4\xc2", -1},
};

TEST_F(DirectiveTest, FindsEachNameInAnyCase)
{
    for (const auto &c : name_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_directive(c.name), c.directive);
    }
}
