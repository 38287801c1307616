#pragma once
// Diagnostics the report does not define go to standard error, never to the
// report, each line prefixed with the program's name.

#include <string_view>

namespace fontsheet {

void printDiagnostic(std::string_view message);

}  // namespace fontsheet
