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

// The lines of standard error that the program itself wrote, those starting
// "fontsheet: ", its usage line and the pointer to --help after it, and the
// layout check's findings and count line, each with its line end.
std::string programDiagnosticsOf(std::string_view standardError);

}  // namespace fontsheet::testing
