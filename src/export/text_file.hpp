#pragma once
// Text outputs (the bitmap-font descriptor, the layout page), written whole
// or not at all through a temporary file renamed over the target.

#include <filesystem>
#include <string>

namespace fontsheet {

// False, with `failure` saying why, when no complete file could be put in
// place; the previous file is then left as it was.
bool writeTextFile(const std::filesystem::path& target, const std::string& text, std::string& failure);

}  // namespace fontsheet
