/*
 * Feeds fixed texts to two filters that tests use on captured output and compares the results byte
 * for byte. `reportPartOf` cuts an output behind the program's report, and `programDiagnosticsOf`
 * picks out the program's own lines from those an emulator mixes in. No program is run here, so
 * the cases hold on a machine without an emulator too.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/interpreter_output.hpp"

namespace fontsheet {
namespace {

using testing::programDiagnosticsOf;
using testing::reportPartOf;

// The second "Index of A:" line is the fourth line, so the cut falls behind the fifth, the one
// with the coordinates.
constexpr const char* report = "reading font.bin\nRead INF1\nIndex of A: -1\nIndex of A: -1 0 0\n(0, 0) (0, 0)\n";

// The cut is found by counting glyph report lines, not by knowing what an interpreter may print.
// With fewer than two such lines, or no complete line behind the second, the output comes back
// whole.
TEST(InterpreterOutput, TheReportEndsOneLineAfterTheSecondGlyphReportLine) {
    struct Case {
        const char* name;
        std::string output;
        std::string expected;
    };
    // What a Windows command interpreter under an emulator prints for
    // "start out.dds" and "pause" without a viewer and without a console.
    const std::string interpreterLines =
        "Application could not be started, or no application associated with the specified file.\n"
        "ShellExecuteEx failed: File not found.\r\n\nPress any key to continue... ";
    // In the case with "\r\n", the second glyph report line is the third line: four lines stay and
    // "Press any key" goes.
    const Case cases[] = {
        {"report alone", report, report},
        {"interpreter lines behind it", std::string(report) + interpreterLines, report},
        // Lines ending "\r\n" are kept as they are, so a translated report fails to compare.
        {"translated line ends",
         "reading font.bin\r\nIndex of A: 5\r\nIndex of A: 5 0 5\r\n(1, 2) (3, 4)\r\nPress any key\r\n",
         "reading font.bin\r\nIndex of A: 5\r\nIndex of A: 5 0 5\r\n(1, 2) (3, 4)\r\n"},
        // A run that stopped early keeps everything it printed.
        {"no closing line", "reading font.bin\nIndex of A: -1\nIndex of A: -1 0 0\n(0, 0)",
         "reading font.bin\nIndex of A: -1\nIndex of A: -1 0 0\n(0, 0)"},
        {"one glyph report line", "reading font.bin\nIndex of A: -1\nPress any key\n",
         "reading font.bin\nIndex of A: -1\nPress any key\n"},
        {"nothing", "", ""},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(reportPartOf(testCase.output), testCase.expected) << testCase.name;
    }
}

TEST(InterpreterOutput, OnlyTheProgramsOwnDiagnosticsAreKept) {
    EXPECT_EQ(programDiagnosticsOf("wine: configuration in L\"/tmp/p\" has been updated.\n"
                                   "fontsheet: block at offset 40 (0x28) has invalid size 3; stopping\n"
                                   "0024:err:module:something\n"
                                   "fontsheet: second\n"),
              "fontsheet: block at offset 40 (0x28) has invalid size 3; stopping\nfontsheet: second\n");
    // The usage lines carry no "fontsheet: " prefix and must be kept all the same, with the noise
    // between them gone.
    EXPECT_EQ(programDiagnosticsOf("Usage: fontsheet [OPTIONS] FONTFILE\n0024:err:x\nTry 'fontsheet --help'\n"),
              "Usage: fontsheet [OPTIONS] FONTFILE\nTry 'fontsheet --help'\n");
    EXPECT_EQ(programDiagnosticsOf("wine: noise only\n"), "");
    // The layout check's lines, which name the font rather than the program.
    EXPECT_EQ(programDiagnosticsOf("font.bin: warning: MAP1 block at offset 32 (0x20): codes 0x41 (65)\n"
                                   "0024:fixme:ntdll: warning: not this\n"
                                   "samples/a b.fsh: note: GLY1 block at offset 56 (0x38): x\n"
                                   "font.bin: 1 warning, 1 note\n"
                                   "font.bin: 1200 warnings, 0 notes (200 of them not shown)\n"
                                   "wine: 2 warnings, 0 notes and more\n"),
              "font.bin: warning: MAP1 block at offset 32 (0x20): codes 0x41 (65)\n"
              "samples/a b.fsh: note: GLY1 block at offset 56 (0x38): x\n"
              "font.bin: 1 warning, 1 note\n"
              "font.bin: 1200 warnings, 0 notes (200 of them not shown)\n");
}

}  // namespace
}  // namespace fontsheet
