/*
 * Checks the tables of labels and defines. Each keeps its entries in an array and gives their name
 * order separately, through labels_in_order for labels and defines_in_order for defines. The
 * helpers turn positions into names and contents, so that lookup, name order and the step-by-step
 * walk can be compared with each other and, in the larger tests, with a std::set. Names are folded
 * to upper case outside quotes unless case sensitivity is set, and they compare on their first 256
 * bytes. The tables are global, so the fixtures reset them before each test.
 */
#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct LabelTable : ::testing::Test {
    void SetUp() override { reset_state(); }
};

// The reset leaves KOVRA in the table, so the expected totals and name lists below count it too.
struct DefineTable : ::testing::Test {
    void SetUp() override
    {
        reset_state();
        reset_defines();
    }
};

// labels_in_order gives positions in label_array, sorted by name; this turns them into the names
// themselves.
std::vector<std::string> index_order()
{
    std::vector<std::string> names;
    for (int position : labels_in_order())
        names.push_back(label_array[position].name);
    return names;
}

// Makes a define the way #define does: name and contents in buffers of their own.
int define(const char *name, const char *contents)
{
    std::string name_text = name;
    std::string contents_text = contents;
    return insert_define(&name_text[0], &contents_text[0]);
}

// The names of the defines in the tables' order, each checked to be found where it stands.
std::vector<std::string> define_order()
{
    std::vector<std::string> names;
    std::set<int> positions;
    for (int position : defines_in_order()) {
        const std::string &name = define_array[position].name;
        int found = -1;
        // The lookup has to lead back to the very position that the order gave, which ties the two
        // together.
        EXPECT_EQ(do_search_names(&found, name.c_str()), 1);
        EXPECT_EQ(found, position);
        positions.insert(position);
        names.push_back(name);
    }
    // An entry missing from the order would leave the set smaller than the array.
    EXPECT_EQ(positions.size(), define_array.size());
    return names;
}

// The names that a walk of the defines gives, each looked up again at its step.
std::vector<std::string> walk_order()
{
    std::vector<std::string> names;
    start_define_walk();
    // A negative position ends the walk. Each position is used at once, before the next step.
    for (int position = next_define_in_walk(); position >= 0; position = next_define_in_walk())
        names.push_back(define_array[position].name);
    return names;
}

std::string contents_of(const char *name)
{
    // search_defines writes the packed name back into its argument, so it gets a copy.
    std::string lookup = name;
    int position = search_defines(&lookup[0]);
    return position < 0 ? "(none)" : define_array[position].contents;
}

}  // namespace

TEST_F(LabelTable, KeepsDefinitionAndNameOrder)
{
    insert_label("B", 2);
    insert_label("a", 1);
    insert_label("C", 3);
    EXPECT_EQ(total_labels, 3);
    ASSERT_EQ(label_array.size(), 3u);
    // Positions follow the order of entry; only the index is sorted by name.
    EXPECT_EQ(label_array[0].name, "B");
    EXPECT_EQ(label_array[1].name, "A");   // upper-cased when entered
    EXPECT_EQ(index_order(), (std::vector<std::string>{"A", "B", "C"}));
    // search_labels upper-cases its argument in place, so it needs a writable array.
    char b[] = "b";
    EXPECT_EQ(search_labels(b), 0);
    EXPECT_STREQ(b, "B");
    char d[] = "D";
    EXPECT_EQ(search_labels(d), -1);
}

TEST_F(LabelTable, OrdersBytesUnsignedWithPrefixFirst)
{
    // As a signed char \xE9 would be negative and sort first. Unsigned it comes last, and '_' (5F)
    // follows 'B' (42), which puts A_ after ABC.
    for (const char *name : {"\xE9", "ABC", "Z", "AB", "A_"})
        insert_label(name, 0);
    EXPECT_EQ(index_order(), (std::vector<std::string>{"AB", "ABC", "A_", "Z", "\xE9"}));
}

TEST_F(LabelTable, NamesAgreeingInFirst256AreOne)
{
    std::string first = std::string(256, 'N') + "1";
    std::string second = std::string(256, 'N') + "2";
    insert_label(first.c_str(), 5);
    // Capturing starts after the first name, so only what the second one prints is checked. With
    // an equal value it is a silent duplicate.
    testing::internal::CaptureStdout();
    insert_label(second.c_str(), 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(total_labels, 1);
}

// Names agree when their first 256 bytes do, whichever way they are folded: the long ones
// here hold letters and quotes past that point.
static const struct { std::string entered, searched; bool found; } long_name_cases[] = {
    {std::string(256, 'N'), std::string(256, 'n') + "x", true},
    {std::string(255, 'N') + "A", std::string(255, 'N') + "B", false},
    {std::string(255, 'N'), std::string(256, 'N'), false},
    {std::string(256, 'n') + "\"q\"", std::string(256, 'N') + "'r'", true},
    {std::string(200, 'a') + "\"q\"" + std::string(100, 'b'),
     std::string(200, 'A') + "\"q\"" + std::string(53, 'b') + "c", true},
    {std::string(200, 'a') + "\"q\"" + std::string(100, 'b'),
     std::string(200, 'A') + "\"Q\"" + std::string(53, 'B'), false},
};

TEST_F(LabelTable, NamesCompareOnTheirFirst256Bytes)
{
    // In the fifth case 200 letters, the three bytes of "q" and 53 more letters make 256, so the
    // final c lies beyond the comparison. The sixth differs inside the quotes, where case counts.
    for (const auto &c : long_name_cases) {
        SCOPED_TRACE(c.searched);
        reset_state();
        testing::internal::CaptureStdout();   // the long names are reported
        insert_label(c.entered.c_str(), 7);
        testing::internal::GetCapturedStdout();
        std::string name = c.searched;
        // The table holds one label, so a match can only be position 0.
        EXPECT_EQ(search_labels(&name[0]), c.found ? 0 : -1);
    }
}

// Quotes keep what they hold out of the upper-casing, in what is entered and what is searched.
TEST_F(LabelTable, QuotedPartsKeepTheirCase)
{
    insert_label("ab\"cd\"ef", 1);
    insert_label("x'y'z", 2);
    EXPECT_EQ(label_array[0].name, "AB\"cd\"EF");
    EXPECT_EQ(label_array[1].name, "X'y'Z");
    // The quotes belong to the name, so abcdef does not find AB"cd"EF.
    static const struct { const char *searched; int position; } cases[] = {
        {"Ab\"cd\"eF", 0}, {"AB\"CD\"EF", -1}, {"x'y'Z", 1}, {"X'Y'Z", -1}, {"abcdef", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.searched);
        std::string name = c.searched;
        EXPECT_EQ(search_labels(&name[0]), c.position);
    }
}

// An emptied table starts again: the index does not keep names that are gone.
TEST_F(LabelTable, EmptiedTableStartsAgain)
{
    for (int k = 0; k < 100; k++)
        insert_label(("L" + std::to_string(k)).c_str(), k);
    // Only the array is emptied here. A stale index would still know L5 with the value 5 and
    // report 50 as a conflict, or find L6.
    label_array.clear();
    insert_label("L5", 50);
    EXPECT_EQ(total_labels, 1);
    EXPECT_EQ(total_errors, 0);
    std::string name = "L5";
    EXPECT_EQ(search_labels(&name[0]), 0);
    name = "L6";
    EXPECT_EQ(search_labels(&name[0]), -1);
}

TEST_F(LabelTable, DuplicateWithSameValueIsQuiet)
{
    insert_label("LOOP", 16);
    testing::internal::CaptureStdout();
    // Folding makes this the same name, and the equal value makes it harmless: nothing is printed,
    // counted or added.
    insert_label("loop", 16);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(total_labels, 1);
    EXPECT_EQ(total_errors, 0);
}

TEST_F(LabelTable, DuplicateWithNewValueIsReportedAndTaken)
{
    current_file_name = "prog.z80";
    line_number = 6;
    insert_label("LOOP", 16);
    testing::internal::CaptureStdout();
    insert_label("loop", 32);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "prog.z80 line 6: Label name LOOP has already been used.\n");
    EXPECT_EQ(total_labels, 1);
    // The new value replaces 16 even though the duplicate is reported as an error.
    EXPECT_EQ(label_array[0].value, 32);
    EXPECT_EQ(total_errors, 1);
}

TEST_F(LabelTable, GrowsPastTheOldLimit)
{
    const int count = 200000;
    // Names go in from the highest number down, so L0 is entered last and yet has to come first in
    // the name order checked at the end.
    for (int k = count - 1; k >= 0; k--)
        insert_label(("L" + std::to_string(k)).c_str(), k);
    ASSERT_EQ(total_labels, count);
    // Looking up every 997th label samples the whole range, 201 lookups in all.
    for (int k = 0; k < count; k += 997) {
        std::string name = "L" + std::to_string(k);
        int position = search_labels(&name[0]);
        ASSERT_GE(position, 0);
        EXPECT_EQ(label_array[position].value, k);
    }
    EXPECT_EQ(label_array[labels_in_order().front()].name, "L0");
}

TEST_F(DefineTable, StartsWithOnlyKovra)
{
    // Gives the reset something to remove besides KOVRA.
    define("X", "1");
    reset_defines();
    ASSERT_EQ(total_defines, 1);
    EXPECT_EQ(define_array[0].name, "KOVRA");
    EXPECT_EQ(define_array[0].contents, "");
    EXPECT_EQ(define_array[0].params, "");
}

TEST_F(DefineTable, KeepsNamesSorted)
{
    for (const char *name : {"M", "b", "Z", "A", "KOVRB"})
        define(name, " ");
    EXPECT_EQ(define_order(), (std::vector<std::string>{"A", "B", "KOVRA", "KOVRB", "M", "Z"}));
    EXPECT_EQ(total_defines, 6);
    int position = -1;
    EXPECT_EQ(do_search_names(&position, "C"), 0);
    EXPECT_EQ(position, 6);   // where C would go: a new define is added at the end
    // ZZ sorts after every name and C between two of them, yet both get 6: the position is a place
    // in define_array, not a rank in the name order.
    EXPECT_EQ(do_search_names(&position, "ZZ"), 0);
    EXPECT_EQ(position, 6);
    EXPECT_EQ(do_search_names(&position, "M"), 1);
    EXPECT_EQ(define_array[position].name, "M");
}

TEST_F(DefineTable, OrdersBytesUnsignedWithPrefixFirst)
{
    for (const char *name : {"\xE9", "ABC", "Z", "AB", "A_"})
        define(name, "1");
    EXPECT_EQ(define_order(),
              (std::vector<std::string>{"AB", "ABC", "A_", "KOVRA", "Z", "\xE9"}));
    std::string first = std::string(256, 'N') + "1";
    std::string second = std::string(256, 'N') + "2";
    define(first.c_str(), "5");
    define(second.c_str(), "6");   // the same name to the table: a redefinition
    // Five short names, KOVRA and one long name make 7; the second long name only replaced the
    // contents of the first.
    EXPECT_EQ(total_defines, 7);
    EXPECT_EQ(contents_of(first.c_str()), "6");
}

TEST_F(DefineTable, SearchPacksTheName)
{
    define("my val", "1");
    char name[] = " My Val ";
    // The search removes the blanks and folds the case within the caller's buffer, which the next
    // check reads.
    EXPECT_GE(search_defines(name), 0);
    EXPECT_STREQ(name, "MYVAL");
    EXPECT_EQ(contents_of("MYVAL"), "1");
    EXPECT_EQ(contents_of("NONE"), "(none)");
}

TEST_F(DefineTable, EmptyTableSearchLeavesNameAlone)
{
    remove_define(0);   // KOVRA, the only define
    ASSERT_EQ(total_defines, 0);
    EXPECT_EQ(define_order(), std::vector<std::string>{});
    char name[] = "a b";
    // An empty table answers -1 without packing the name, so the caller's blank and lower case
    // survive.
    EXPECT_EQ(search_defines(name), -1);
    EXPECT_STREQ(name, "a b");
    int position = -1;
    EXPECT_EQ(do_search_names(&position, "A"), 0);
    // The first define would go to position 0.
    EXPECT_EQ(position, 0);
}

TEST_F(DefineTable, ContentsUpperCasedOutsideQuotes)
{
    define("S", "ld a,'x' + \"str\" + y");
    EXPECT_EQ(contents_of("S"), "LD A,'x' + \"str\" + Y");
}

// A leading EVAL is worked out when the define is made, and its value is stored as $ and hex
// digits. Text after the closing parenthesis stays: eval(10*2) + 1 gives 20 and is stored as $14 +
// 1. Negative values appear as 32 bits, so 0-1 becomes $FFFFFFFF. An unknown name gives the same
// value but also queues an error, while a missing closing parenthesis is accepted.
static const struct { const char *contents; const char *stored; int errors; } eval_cases[] = {
    {"EVAL(2+3)", "$5", 0},
    {"eval(10*2) + 1", "$14 + 1", 0},
    {"  EVAL(26)", "$1A", 0},
    {"EVAL((1+2)*3)x", "$9X", 0},
    {"EVAL()", "$0", 0},
    {"EVAL(0-1)", "$FFFFFFFF", 0},
    {"EVAL(NOWHERE)", "$FFFFFFFF", 1},
    {"EVAL(2", "$2", 0},
    {"VAL(2)", "VAL(2)", 0},
};

TEST_F(DefineTable, EvalStoresTheValue)
{
    for (const auto &c : eval_cases) {
        SCOPED_TRACE(c.contents);
        // Resetting for each case keeps a queued error or an earlier X out of the next one.
        reset_state();
        reset_defines();
        define("X", c.contents);
        EXPECT_EQ(contents_of("X"), c.stored);
        EXPECT_EQ(current_parse_error, c.errors);
    }
}

TEST_F(DefineTable, EvalSeesTheOldContents)
{
    define("N", "5");
    // N is still 5 while its new contents are evaluated, so the result is 6 and holds no reference
    // to N itself.
    define("N", "EVAL(N+1)");
    EXPECT_EQ(contents_of("N"), "$6");
}

TEST_F(DefineTable, RedefinitionPutsOldContentsForTheName)
{
    define("N", "1");
    // The name inside its own new contents is replaced by the old contents, so N+1 becomes 1+1 and
    // the define does not refer to itself.
    define("n", "N+1");
    EXPECT_EQ(contents_of("N"), "1+1");
    define("N", "N*2");
    EXPECT_EQ(contents_of("N"), "1+1*2");
    // The text is 1+1*2, and working left to right gives (1+1)*2 = 4.
    EXPECT_EQ(parse_string("N"), 4);   // folded left to right
    define("N", "(N+1)");
    EXPECT_EQ(contents_of("N"), "(N+1)");   // "(N" is one word
    // Contents that do not mention N simply replace the old ones.
    define("N", "7");
    EXPECT_EQ(contents_of("N"), "7");
    EXPECT_EQ(total_defines, 2);
}

TEST_F(DefineTable, RedefinitionSplitsOnEverySeparator)
{
    define("N", "ab");
    // Every N standing between separators becomes AB, including the one before the tab. NN is a
    // longer word and stays.
    define("N", "N+N-N*N<N>N|N&N/N%N^N\\N,N N\tNN");
    EXPECT_EQ(contents_of("N"), "AB+AB-AB*AB<AB>AB|AB&AB/AB%AB^AB\\AB,AB AB\tNN");
    define("P", "");   // a define without contents
    // The old contents are empty, so the name vanishes and only +1 remains.
    define("P", "P+1");
    EXPECT_EQ(contents_of("P"), "+1");
}

TEST_F(DefineTable, RedefinitionGrowthIsLimited)
{
    current_file_name = "prog.z80";
    line_number = 3;
    define("N", "1");
    testing::internal::CaptureStdout();
    for (int k = 0; k < 24; k++) {
        start_line_work();    // as if each stood on a line of its own
        // A length L becomes 2L+1: 1, 3, 7 and so on, which reaches 65535 after 15 rounds.
        define("N", "N+N");   // doubles the contents each time
    }
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(contents_of("N").size(), MAX_DEFINE_GROWTH - 1);   // 2^16 - 1 after 15 doublings
    std::string message = "prog.z80 line 3: Define N would grow by more than 65536 characters.\n";
    std::string refused;
    // Rounds 0 to 14 succeed and the nine from 15 on are refused. Each refusal prints one message,
    // counts one error and leaves the contents as they were.
    for (int k = 15; k < 24; k++)
        refused += message;
    EXPECT_EQ(console, refused);
    EXPECT_EQ(total_errors, 9);
    std::string text(3 * MAX_DEFINE_GROWTH, 'x');   // long text of its own is no growth
    define("N", text.c_str());
    EXPECT_EQ(contents_of("N").size(), text.size());
}

TEST_F(DefineTable, RedefinitionKeepsTheParameters)
{
    int position = define("F", "A+B");
    // The helper passes no parameters, so they are set on the entry directly.
    define_array[position].params = "a,b";
    position = define("F", "A-B");
    EXPECT_EQ(define_array[position].params, "a,b");
    EXPECT_EQ(define_array[position].contents, "A-B");
}

TEST_F(DefineTable, RemoveClosesTheGap)
{
    define("A", "1");
    define("B", "2");
    std::string name = "A";
    // remove_define takes a position, so the name is looked up right before the removal.
    remove_define(search_defines(&name[0]));
    EXPECT_EQ(total_defines, 2);
    EXPECT_EQ(define_order(), (std::vector<std::string>{"B", "KOVRA"}));
    EXPECT_EQ(contents_of("A"), "(none)");
    EXPECT_EQ(contents_of("B"), "2");
    name = "KOVRA";
    // KOVRA can be removed like any other define.
    remove_define(search_defines(&name[0]));
    EXPECT_EQ(define_order(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(contents_of("B"), "2");
    define("A", "3");
    EXPECT_EQ(define_order(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(contents_of("A"), "3");
}

TEST_F(DefineTable, GrowsPastTheOldLimit)
{
    for (int k = 0; k < 2000; k++)
        define(("D" + std::to_string(k)).c_str(), std::to_string(k).c_str());
    EXPECT_EQ(total_defines, 2001);
    EXPECT_EQ(contents_of("D1999"), "1999");
    std::vector<std::string> names = define_order();
    // Strictly ascending names also rule out duplicates.
    for (size_t k = 1; k < names.size(); k++)
        ASSERT_LT(names[k - 1], names[k]);
}

// Many defines entered and removed in random order: the lookups and the order of names are
// those of a sorted table.
TEST_F(DefineTable, RandomOrderKeepsTheNameOrder)
{
    const int count = 50000;
    std::vector<int> order(count);
    for (int k = 0; k < count; k++)
        order[k] = k;
    // A fixed seed gives the same order on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int k = count - 1; k > 0; k--) {
        seed = seed * 1103515245u + 12345u;
        // The low 8 bits are dropped because in such a generator they repeat after short cycles.
        std::swap(order[k], order[(seed >> 8) % (uint32_t)(k + 1)]);
    }
    std::set<std::string> expected{"KOVRA"};
    for (int k : order) {
        std::string name = "N" + std::to_string(k);
        define(name.c_str(), std::to_string(k).c_str());
        expected.insert(name);
    }
    // Removes every third name in the order of entry, which is scattered over the name order:
    // 16667 go, and 33334 remain with KOVRA.
    for (int k = 0; k < count; k += 3) {
        std::string name = "N" + std::to_string(order[k]);
        remove_define(search_defines(&name[0]));
        expected.erase(name);
    }
    ASSERT_EQ(total_defines, (int)expected.size());
    EXPECT_EQ(define_order(), std::vector<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(walk_order(), define_order());
    // Sampling all numbers, not just the survivors, also checks that removed names are no longer
    // found.
    for (int k = 0; k < count; k += 7) {
        std::string name = "N" + std::to_string(k);
        bool kept = expected.count(name) != 0;
        EXPECT_EQ(contents_of(name.c_str()), kept ? std::to_string(k) : "(none)");
    }
}

// A walk whose steps add and remove defines gives at each step the define whose name follows
// the one given last, among the defines there are then.
TEST_F(DefineTable, WalkFollowsTheChangesOnTheWay)
{
    std::set<std::string> model{"KOVRA"};
    for (int k = 0; k < 300; k++) {
        // 7 and 300 share no factor, so k * 7 % 300 yields each number from 0 to 299 once, but out
        // of order.
        std::string name = "N" + std::to_string(k * 7 % 300);
        define(name.c_str(), "1");
        model.insert(name);
    }
    uint32_t seed = 99;
    auto random = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::string last;
    int steps = 0;
    start_define_walk();
    for (int position = next_define_in_walk(); position >= 0; position = next_define_in_walk()) {
        // The model already holds the changes of the previous step. upper_bound gives the first
        // name after the last one even when that name has itself been removed.
        auto expected = steps == 0 ? model.begin() : model.upper_bound(last);
        ASSERT_NE(expected, model.end());
        ASSERT_EQ(define_array[position].name, *expected);
        last = *expected;
        steps++;
        for (int change = 0; change < 3; change++) {
            // Numbers up to 399 reach past the 300 names entered, so the changes also add names
            // that are new.
            std::string name = "N" + std::to_string(random(400));
            if (random(2)) {
                define(name.c_str(), "2");
                model.insert(name);
                continue;
            }
            std::string lookup = name;
            // The position is looked up afresh for each removal, as earlier changes may have
            // altered the table.
            int found = search_defines(&lookup[0]);
            if (found >= 0) {
                remove_define(found);
                model.erase(name);
            }
        }
    }
    // The walk may end only when no remaining name follows the last one given.
    EXPECT_TRUE(model.upper_bound(last) == model.end());
    // Guards against a walk that ends early because the changes emptied what lay ahead.
    EXPECT_GT(steps, 100);
    EXPECT_EQ(define_order(), std::vector<std::string>(model.begin(), model.end()));
}

// Names agreeing in their first 256 bytes are one define to every operation; the table keeps
// the name it was made with.
TEST_F(DefineTable, LongNamesAreOneDefine)
{
    std::string first = std::string(256, 'L') + "1";
    std::string second = std::string(256, 'L') + "2";
    define(first.c_str(), "5");
    define("M", "6");
    EXPECT_EQ(walk_order(), (std::vector<std::string>{"KOVRA", first, "M"}));
    std::string name = second;
    int position = search_defines(&name[0]);
    ASSERT_GE(position, 0);
    // Searching with the second spelling finds the entry, which still shows the first.
    EXPECT_EQ(define_array[position].name, first);
    remove_define(position);
    EXPECT_EQ(contents_of(first.c_str()), "(none)");
    EXPECT_EQ(define_order(), (std::vector<std::string>{"KOVRA", "M"}));
    // With the old entry gone this makes a new one, so the table now keeps the second spelling,
    // and the first one finds it.
    define(second.c_str(), "7");
    EXPECT_EQ(contents_of(first.c_str()), "7");
    EXPECT_EQ(walk_order(), (std::vector<std::string>{"KOVRA", second, "M"}));
}

// --case-sensitive: names that differ in case are two labels and two defines, each found only as
// written; the define keeps its contents' case.
TEST_F(DefineTable, CaseSensitiveNamesAreApart)
{
    set_case_sensitive(1);
    insert_label("loop", 1);
    insert_label("LOOP", 2);
    EXPECT_EQ(total_labels, 2);
    // With folding, the second label would be a duplicate with another value and count as an
    // error.
    EXPECT_EQ(total_errors, 0);
    std::string name = "Loop";
    EXPECT_EQ(search_labels(&name[0]), -1);
    name = "loop";
    ASSERT_EQ(search_labels(&name[0]), 0);
    EXPECT_EQ(name, "loop");
    define("Ptr", "strlen");
    define("PTR", "STRLEN");
    EXPECT_EQ(contents_of("Ptr"), "strlen");
    EXPECT_EQ(contents_of("PTR"), "STRLEN");
    EXPECT_EQ(contents_of("ptr"), "(none)");
    EXPECT_EQ(contents_of("P t r"), "strlen");   // still packed
    // EVAL is still recognised in lower case, although the contents are no longer folded.
    define("E", "eval(2+3)");
    EXPECT_EQ(contents_of("E"), "$5");
}
