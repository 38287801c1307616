#pragma once
// The program's own output, separated from what a platform command interpreter
// adds to it. When the program runs as a Windows build under an emulator, the
// interpreter prints its own lines for "start out.dds" and "pause" behind the
// report, and the emulator may write notes to standard error.

#include <string>
#include <string_view>

namespace fontsheet::testing {

// The report part of standard output: everything up to and including the
// line after the first two consecutive lines that start "Index of A: " (the
// glyph report always closes the report). Output without a complete glyph
// report is returned whole, so a run that stopped early still shows all it
// printed.
std::string reportPartOf(std::string_view standardOutput);

// The lines of standard error that the program itself wrote, each with its
// line end: every line but the emulator's own, which are its debug channel
// lines ("0024:err:module:..."), its "wine: " notes and the launcher's hint
// about a missing 32-bit part. The program's lines take many forms (its
// "fontsheet: " diagnostics, the usage, the layout check's findings and
// count line), so the emulator's are the ones told apart.
std::string programDiagnosticsOf(std::string_view standardError);

}  // namespace fontsheet::testing
