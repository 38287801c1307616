#pragma once

#include <string_view>

namespace fontsheet {

#if defined(_WIN32)
// Hands one command text ("start out.dds", "pause") to the command
// interpreter, waits for it and ignores the outcome. The report is written
// out first.
void runInterpreterCommand(std::string_view commandText);
#endif

}  // namespace fontsheet
