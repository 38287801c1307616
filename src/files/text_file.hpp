#pragma once
// Text outputs (the bitmap-font descriptor, the layout page), written whole
// or not at all through a temporary file renamed over the target.

#include <filesystem>
#include <string>

#include "common/failure.hpp"

namespace fontsheet {

// The failure when no complete file could be put in place; the previous
// file is then left as it was.
MaybeFailure writeTextFile(const std::filesystem::path& target, const std::string& text);

}  // namespace fontsheet
