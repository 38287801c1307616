#pragma once
// Diagnostics the report does not define go to standard error, never to the
// report, each line prefixed with the program's name. The report is written
// out first, so a diagnostic follows the report lines printed before it also
// where both streams go to one place.

#include <string_view>

namespace fontsheet {

void printDiagnostic(std::string_view message);

}  // namespace fontsheet
