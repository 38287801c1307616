#include "driver/viewer.hpp"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#else
#include <string>

#include "driver/interpreter_commands.hpp"
#endif

namespace fontsheet {

void openInViewer(const std::filesystem::path& image) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(image, ignored);
    if (absolute.empty()) absolute = image;
#if defined(_WIN32)
    // The name is a file, never a command line: no interpreter splits it at
    // "&" or expands "%".
    ShellExecuteW(nullptr, L"open", absolute.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#else
    // The opener gets the name as one argument, no shell involved.
    runInterpreterCommand("start " + absolute.string());
#endif
}

}  // namespace fontsheet
