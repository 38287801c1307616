/*
 * Compiled only on Windows: passes a command text to std::system.
 */
#include "driver/interpreter_commands.hpp"

#if defined(_WIN32)
#include <cstdlib>
#include <string>

#include "common/report_stream.hpp"

namespace fontsheet {

void runInterpreterCommand(std::string_view commandText) {
    flushReport();
    // A string_view need not end in NUL, which std::system requires.
    const std::string command(commandText);
    [[maybe_unused]] const int status = std::system(command.c_str());
}

}  // namespace fontsheet
#endif
