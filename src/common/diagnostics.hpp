#pragma once
// Diagnostics the report does not define go to standard error, never to the
// report, each line prefixed with the program's name. The report is written
// out first, so a diagnostic follows the report lines printed before it also
// where both streams go to one place.

#include <cstdint>
#include <string>
#include <string_view>

namespace fontsheet {

void printDiagnostic(std::string_view message);

// Text that the font holds (a block's tag) for a diagnostic: as it is, or
// with its control bytes escaped as on the report when standard error is a
// terminal.
std::string fontTextForDiagnostics(std::string_view text);

// "offset 266 (0x10a)": a place in the font, in every message, decimal for
// reading and hexadecimal for a hex viewer.
std::string offsetText(std::uint64_t offset);

}  // namespace fontsheet
