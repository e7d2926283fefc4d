#include "assembler.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

struct form_case {
    int line;                // line of the forms file
    std::string statement;   // as the file writes it, without the indent
    std::string bytes;       // what it assembles to
};

// The statements of tests/data/z80_forms.txt, "statement |bytes" lines; ';' lines are notes.
static std::vector<form_case> read_forms()
{
    std::vector<form_case> forms;
    std::istringstream in(data_file("z80_forms.txt"));
    std::string text;
    for (int line = 1; std::getline(in, text); line++) {
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == ';')
            continue;
        size_t bar = text.rfind('|');
        if (bar == std::string::npos || bar < start) {
            ADD_FAILURE() << "z80_forms.txt line " << line << " has no bar: " << text;
            continue;
        }
        size_t end = text.find_last_not_of(" \t", bar - 1);
        forms.push_back({line, text.substr(start, end + 1 - start),
                         hex_bytes(text.substr(bar + 1))});
    }
    return forms;
}

// Assembles each statement alone and reports every one whose bytes differ; only run once the
// whole source has gone wrong, to name the culprits.
static void report_each_form(const std::vector<form_case> &forms)
{
    const int most_reported = 40;
    int reported = 0;
    temp_dir dir;
    for (const form_case &f : forms) {
        run_result run;
        std::string image = assemble_source(dir, "\t" + f.statement + "\n", "", &run);
        if (image == f.bytes && run.status == 0)
            continue;
        ADD_FAILURE() << "z80_forms.txt line " << f.line << ": " << f.statement << "\n  expected "
                      << hex_text(f.bytes) << "\n  got      " << hex_text(image) << "\n"
                      << run.console;
        if (++reported == most_reported)
            return;
    }
}

// Every form of the table, assembled as one source, gives the bytes listed for it.
TEST(Z80Table, AssemblesEveryForm)
{
    std::vector<form_case> forms = read_forms();
    ASSERT_GT(forms.size(), 700u);
    std::string source, expected;
    for (const form_case &f : forms) {
        source += "\t" + f.statement + "\n";
        expected += f.bytes;
    }
    temp_dir dir;
    run_result run;
    std::string image = assemble_source(dir, source, "", &run);
    EXPECT_EQ(run.status, 0) << run.console;
    if (image == expected)
        return;

    size_t at = 0;
    for (const form_case &f : forms) {
        if (at > image.size() || image.compare(at, f.bytes.size(), f.bytes) != 0) {
            ADD_FAILURE() << "first difference at z80_forms.txt line " << f.line << ": "
                          << f.statement << "\n  expected " << hex_text(f.bytes) << "\n  got      "
                          << hex_text(image.substr(std::min(at, image.size()), f.bytes.size()));
            break;
        }
        at += f.bytes.size();
    }
    if (at == expected.size())
        ADD_FAILURE() << "image has " << image.size() << " bytes, expected " << expected.size();
    report_each_form(forms);
}

static const struct {
    const char *statement;
    const char *message;
} malformed_cases[] = {
    {"ld a", "Invalid argument structure A."},
    {"ld i,b", "Invalid argument structure I,B."},
    {"ex (sp),de", "Invalid argument structure (SP),DE."},
    {"rst 3", "Invalid argument structure 3."},        // not a restart address
    {"rst 38", "Invalid argument structure 38."},      // decimal 38, not $38
    {"rst 0x3", "Invalid argument structure 0X3."},
    {"im 3", "Invalid argument structure 3."},
    {"nop 1", "Invalid argument structure 1."},
    {"ret x", "Invalid argument structure X."},
    {"ld", "Missing required arguments."},
    {"djnz", "Missing required arguments."},
    {"bit 1", "Missing required arguments."},
    {"out (c)", "Missing required arguments."},
    {"in a", "Missing required arguments."},
    {"rlc (ix+1),i", "Invalid argument structure (IX+1),I."},
    {"res 1,(iy+2),f", "Invalid argument structure 1,(IY+2),F."},
    {"sl1 (ix+1),ixh", "Invalid argument structure (IX+1),IXH."},
    {"sli", "Missing required arguments."},
};

// A statement no form fits is reported in both passes and leaves no bytes behind.
TEST(Z80Table, MalformedOperandsReported)
{
    for (const auto &c : malformed_cases) {
        SCOPED_TRACE(c.statement);
        temp_dir dir;
        run_result run;
        std::string image = assemble_source(dir, std::string("\t") + c.statement + "\n\tnop\n",
                                            "", &run);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(image, std::string(1, '\0'));
        std::string line = std::string("prog.z80 line 1: ") + c.message + "\n";
        size_t first = run.console.find(line);
        ASSERT_NE(first, std::string::npos) << run.console;
        EXPECT_NE(run.console.find(line, first + 1), std::string::npos) << run.console;
    }
}

// Loads the repository table with add_instruction as the program loads it: lines whose first
// non-blank is not an upper-case letter are left out, ';' starts a comment.
static int load_repo_table()
{
    std::istringstream in(repo_table());
    std::string text;
    int lines = 0;
    while (std::getline(in, text)) {
        text = text.substr(0, text.find(';'));
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] < 'A' || text[start] > 'Z')
            continue;
        lines++;
        EXPECT_NE(add_instruction(&text[0]), -1) << text;
    }
    return lines;
}

static bool has(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

// The rule of each form is the one its operand needs: a range check for every displacement,
// the bit field for the bit instructions, a displacement for the relative jumps; an entry
// without operands fits its opcode in its length, and "" stands first in its group.
TEST(Z80Table, EntriesFollowTheRules)
{
    reset_state();
    current_file_name = "TASM80.TAB";
    int lines = load_repo_table();
    EXPECT_EQ(total_commands, lines);
    for (const mnemonic_entry &m : cmd_inf) {
        for (int i = m.first; i < m.first + m.count; i++) {
            const instruction_entry &e = command_set[i];
            SCOPED_TRACE(m.name + " " + e.args);
            bool bit = m.name == "BIT" || m.name == "SET" || m.name == "RES";
            bool relative = m.name == "JR" || m.name == "DJNZ";
            bool indexed = has(e.args, "(IX*)") || has(e.args, "(IY*)");
            int expected = bit ? RULE_ZBIT : relative ? RULE_R1 : indexed ? RULE_ZIX : RULE_NOP;
            EXPECT_EQ(e.rule, expected);
            if (e.args == "\"\"") {
                EXPECT_EQ(i, m.first);
            }
            uint32_t opcode = (uint32_t)e.opcode;
            if (!has(e.args, "*")) {
                EXPECT_LE(e.nbytes, 4);
                EXPECT_EQ(e.nbytes < 4 ? opcode >> (8 * e.nbytes) : 0u, 0u);
                continue;
            }
            // with operands only the bytes before the first zero byte are written
            int c = 0;
            while (c < 4 && (opcode >> (8 * c) & 0xFF) != 0)
                c++;
            EXPECT_EQ(c < 4 ? opcode >> (8 * c) : 0u, 0u);
            EXPECT_GT(c, 0);
        }
    }
    reset_state();
}

// Every entry of the table is the first match of some statement of the forms file, so each
// form the table knows has its bytes checked by AssemblesEveryForm.
TEST(Z80Table, EveryEntryHasAForm)
{
    reset_state();
    current_file_name = "TASM80.TAB";
    load_repo_table();
    std::vector<bool> matched(total_commands, false);
    for (const form_case &f : read_forms()) {
        SCOPED_TRACE(f.statement);
        std::string mnemonic = f.statement.substr(0, f.statement.find_first_of(" \t"));
        upcase(&mnemonic[0]);
        auto record = std::find_if(cmd_inf.begin(), cmd_inf.end(),
                                   [&](const mnemonic_entry &m) { return m.name == mnemonic; });
        ASSERT_NE(record, cmd_inf.end());
        std::string text = "\t" + f.statement;
        text.resize(512);
        int at = record_index;
        do_assemble_line(&text[0]);   // pass 1: matched, nothing written
        ASSERT_EQ(record_index, at + 1);
        ASSERT_NE(recorded_statement(at).entry, NO_ENTRY);
        matched[recorded_statement(at).entry] = true;
    }
    for (const mnemonic_entry &m : cmd_inf)
        for (int i = m.first; i < m.first + m.count; i++)
            EXPECT_TRUE(matched[i]) << "no form for " << m.name << " " << command_set[i].args;
    reset_state();
}
