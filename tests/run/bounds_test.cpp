#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

// Whole runs on sources whose expansions would multiply without end: they finish, each line's
// expansion stops at the budget, and the messages stay few and short.

namespace {

int count_of(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

size_t longest_line(const std::string &text)
{
    size_t longest = 0, start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

const char budget_message[] = "Expansion of this line exceeds 1048576 characters.";
const std::string pass_budget_message = "Expansion in this pass exceeds 4194304 characters.";

}  // namespace

// A define doubled by redefinition in each of 32 nested copies of the file, expanded in an
// expression inside itself, and defines that name themselves in directives.
TEST(BoundsRun, SelfIncludeWithGrowingDefineFinishes)
{
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    dir.write("self.z80", "#define Y Y\n"
                          "#macro) M\n"
                          " M\n"
                          "#endmacro\n"
                          " .db M\n"
                          "#define Y Y+Y\n"
                          "#include \"self.z80\"\n"
                          "#define N N\n"
                          " .echo N\n"
                          " .show N\n"
                          " .db N\n"
                          " .db Y\n"
                          " nop\n");
    run_result run = run_assembler(dir, "self.z80");
    EXPECT_EQ(run.status, 1);
    // each of the 33 copies gives .db M first, and .db Y and nop after the copies inside it; the
    // growing Y spends most of the pass's budget, which runs out in the innermost .db Y, so the
    // later ones expand to nothing and give no byte
    std::string bytes(34, '\xFF');
    bytes += std::string(33, '\0');
    EXPECT_EQ(dir.read("self.bin"), bytes);
    EXPECT_EQ(count_of(run.console, "self.z80 line 12: " + pass_budget_message), 2);
    EXPECT_EQ(count_of(run.console, budget_message), 0);
    EXPECT_EQ(count_of(run.console, "self.z80 line 12: Term error in Y+Y+Y"), 2 * 3);
    EXPECT_LT(longest_line(run.console), 300u);
    EXPECT_LT(run.console.size(), 400000u);
}

// A define that doubles five times per copy of the file, expanded in each copy and evaluated
// as a label value at the end.
TEST(BoundsRun, RedoublingDefineAsLabelFinishes)
{
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    dir.write("self2.z80", "#define X X+X\n"
                           "#define X X+X\n"
                           "#define X X+X\n"
                           "#define X X+X\n"
                           "#define X X+X\n"
                           " .dw X\n"
                           " ld a,7\n"
                           "#include self2.z80\n");
    run_result run = run_assembler(dir, "self2.z80 -D");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.read("self2.lab"), "KOVRA = $0001\n");
    // line 6 of copies 2 to 4, until the pass's budget runs out in copy 5, and the value of X
    EXPECT_EQ(count_of(run.console, std::string("self2.z80 line 6: ") + budget_message), 3);
    EXPECT_EQ(count_of(run.console, "self2.z80 line 1: " + pass_budget_message), 1);
    size_t done = run.console.find("Done.\n");
    ASSERT_NE(done, std::string::npos);
    std::string after = run.console.substr(done);
    EXPECT_EQ(count_of(after, budget_message), 1);
    EXPECT_NE(after.find("Value: FFFFFFFF\nHad trouble with \"X\".\n"), std::string::npos);
    EXPECT_LT(run.console.size(), 200000u);
}

// The fourth copy of a 300,000-character define would take the line past its budget: it is
// refused with one message in each pass, and the lines after it have their whole budget.
TEST(BoundsRun, LineOverBudgetStopsAndNextLineAssembles)
{
    temp_dir dir;
    run_result run;
    std::string source = "#define BIG .db 1 " + std::string(300000, ' ') + "\n"
                         "#define FOUR BIG\\ BIG\\ BIG\\ BIG\n"
                         " FOUR\n"
                         " .db 2\n"
                         " BIG \\ BIG \\ BIG \\ BIG\n";
    EXPECT_EQ(assemble_small(dir, source, "", &run), hex_bytes("01 01 01 02 01 01 01 01"));
    std::string message = std::string("prog.asm line 3: ") + budget_message + "\n";
    EXPECT_EQ(run.console, two_pass_console(message, message));
    EXPECT_EQ(run.status, 1);
}

// Define items and .show pay for the contents they use, so a line that names a large define
// many times stops at the budget too.
TEST(BoundsRun, DefineItemsAndShowArePaidFor)
{
    temp_dir dir;
    run_result run;
    std::string big = "7" + std::string(399999, ' ');
    std::string source = "#define BIG " + big + "\n"
                         "#define SHOWS .show BIG\\ .show BIG\\ .show BIG\n"
                         " SHOWS\n"
                         " .db BIG,BIG,BIG,4\n"
                         " .db 5\n";
    EXPECT_EQ(assemble_small(dir, source, "", &run), hex_bytes("07 07 05"));
    std::string shown = "BIG = " + big + "\n";
    std::string messages = shown + shown + "prog.asm line 3: " + budget_message + "\n" +
                           "prog.asm line 4: " + budget_message + "\n";
    EXPECT_EQ(run.console, two_pass_console(messages, messages));
}

TEST(BoundsRun, ThirtyTwoExpressionErrorsThenACount)
{
    temp_dir dir;
    run_result run;
    std::string items;
    for (int k = 0; k < 40; k++)
        items += (k ? ",U" : "U") + std::to_string(k);
    std::string source = " .db " + items + "\n .db V\n";
    EXPECT_EQ(assemble_small(dir, source, "", &run), std::string(41, '\xFF'));
    std::string pass2;
    for (int k = 0; k < 32; k++)
        pass2 += "prog.asm line 1: Label error in U" + std::to_string(k) + "\n";
    pass2 += "prog.asm line 1: 8 more expression errors.\n"
             "prog.asm line 2: Label error in V\n";
    EXPECT_EQ(run.console, two_pass_console("", pass2));
    EXPECT_EQ(run.status, 1);
}

TEST(BoundsRun, LongFailingTextIsCut)
{
    temp_dir dir;
    run_result run;
    std::string expression = "1";
    for (int k = 0; k < 149; k++)
        expression += "+1";   // 299 characters, more values than the term list takes
    assemble_small(dir, " .db " + expression + "\n", "", &run);
    std::string message =
        "prog.asm line 1: Term error in " + expression.substr(0, 200) + "...\n";
    EXPECT_EQ(run.console, two_pass_console("", message));
}

// Defines entered in a scrambled order are listed, looked up and written to the label file in
// the order of their names, as by a sorted table.
TEST(BoundsRun, ManyDefinesKeepTheNameOrder)
{
    const int count = 3000;
    std::vector<int> order(count);
    for (int k = 0; k < count; k++)
        order[k] = k;
    uint32_t seed = 7;
    for (int k = count - 1; k > 0; k--) {
        seed = seed * 1103515245u + 12345u;
        std::swap(order[k], order[(seed >> 8) % (uint32_t)(k + 1)]);
    }
    std::string source;
    std::set<std::string> names{"KOVRA"};
    for (int k : order) {
        source += "#define d" + std::to_string(k) + " " + std::to_string(k) + "\n";
        names.insert("D" + std::to_string(k));
    }
    source += "#undefine d17\n .dw D0, d1234, D2999\n";
    names.erase("D17");

    temp_dir dir;
    run_result run;
    assemble_small(dir, source, "-D", &run);
    std::string labels, console = "Tolvern's Assembler, June 2006\nTreating defines as labels.\n"
                                  "Pass 1 ...\nDone.\n";
    for (const std::string &name : names) {
        std::string value = name == "KOVRA" ? "0001" : "";
        if (value.empty()) {
            char digits[8];
            snprintf(digits, sizeof digits, "%04X", std::stoi(name.substr(1)));
            value = digits;
        }
        std::string contents = name == "KOVRA" ? "" : name.substr(1);
        console += "#define " + name + " " + contents + "\nValue: " + value + "\n";
        labels += name + " = $" + value + "\n";
    }
    EXPECT_EQ(dir.read("prog.lab"), labels);
    EXPECT_EQ(run.console, console);

    temp_dir plain;
    EXPECT_EQ(assemble_small(plain, source), hex_bytes("00 00 D2 04 B7 0B"));
}

// A source that cannot be read twice, from a pipe or a FIFO, is read once and kept for pass 2,
// which needs it for the forward reference.
TEST(BoundsRun, SourceFromAPipeOrFifoIsKeptForPassTwo)
{
    const std::string source = " jp later\nlater: ld a,5\n";
    const std::string bytes = hex_bytes("C3 03 00 3E 05");
    temp_dir dir;
    dir.write("TASM80.TAB", repo_table());
    dir.write("prog.src", source);
    run_result run = run_program(dir.path, "cat prog.src |", "", "/dev/stdin out.bin", false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, two_pass_console("", ""));
    EXPECT_EQ(dir.read("out.bin"), bytes);

    ASSERT_EQ(mkfifo(dir.file("fifo.z80").c_str(), 0644), 0);
    run = run_program(dir.path, "{ cat prog.src > fifo.z80 & } ;", "", "fifo.z80 fifo.bin", false);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("fifo.bin"), bytes);
}

// A device read as the source is kept up to the include byte limit, then reported once.
TEST(BoundsRun, EndlessSourceStopsAtTheByteLimit)
{
    temp_dir dir;
    dir.write("TASM80.TAB", small_table());
    run_result run = run_assembler(dir, "/dev/zero zero.bin");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, two_pass_console("Input file /dev/zero exceeds 67108864 bytes.\n", ""));
    EXPECT_EQ(dir.read("zero.bin"), "");
}

// A device, a link to one, a FIFO or a folder is refused by name as an include and as a GETC
// file, without waiting for a writer or reading without end.
TEST(BoundsRun, IncludesAndGetcFilesMustBeRegular)
{
    static const struct { const char *source, *message; } cases[] = {
        {"#include \"/dev/zero\"\n", "Couldn't include /dev/zero: it is not a regular file."},
        {"#include zero.inc\n", "Couldn't include zero.inc: it is not a regular file."},
        {"#include zero.bin\n", "Couldn't include zero.bin: it is not a regular file."},
        {"#include fifo.inc\n", "Couldn't include fifo.inc: it is not a regular file."},
        {"#include fifo.bin\n", "Couldn't include fifo.bin: it is not a regular file."},
        {"#include folder.bmp\n", "Couldn't include folder.bmp: it is not a regular file."},
        {" .db GETC(\"/dev/zero\",0)\n",
         "Failed to open file /dev/zero for GETC: it is not a regular file."},
        {" .db GETC(fifo.bin,0)\n",
         "Failed to open file fifo.bin for GETC: it is not a regular file."},
    };
    temp_dir dir;
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.inc").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.bin").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo.inc").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo.bin").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.file("folder.bmp").c_str(), 0755), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        run_result run;
        std::string image = assemble_small(dir, std::string(c.source) + " .db 7\n", "", &run);
        EXPECT_EQ(image.back(), '\x07');
        std::string message = std::string("prog.asm line 1: ") + c.message + "\n";
        EXPECT_EQ(run.console, two_pass_console(message, message));
        EXPECT_EQ(run.status, 1);
    }
}

// The expansions of all lines of a pass together stop at MAX_PASS_EXPANSION, with one message
// in each pass; the lines after it assemble without their expansions.
TEST(BoundsRun, PassExpansionLimit)
{
    temp_dir dir;
    run_result run;
    // 5 lines of a million characters each pass the 4 MiB
    std::string source = "#define BIG nop  " + std::string(999983, ' ') + "\n";
    for (int k = 0; k < 5; k++)
        source += " BIG\n";
    source += " .db 9\n BIG\n";
    EXPECT_EQ(assemble_small(dir, source, "", &run), std::string(4, '\0') + "\x09");
    std::string message = "prog.asm line 6: Expansion in this pass exceeds 4194304 characters.\n";
    EXPECT_EQ(run.console, two_pass_console(message, message));
    EXPECT_EQ(run.status, 1);
}
