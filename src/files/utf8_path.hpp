#pragma once
// Paths from UTF-8 text: the command line's arguments and the names inside
// descriptors. A std::string alone would be taken byte by byte on Windows, not
// as the UTF-8 it is there too (the program's manifest asks for UTF-8).
#include <filesystem>
#include <string>
#include <string_view>

namespace fontsheet {

inline std::filesystem::path utf8Path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace fontsheet
