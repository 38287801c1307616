#pragma once
// The sample fonts shipped in samples/, one per texture format.

#include <filesystem>
#include <vector>

namespace fontsheet::testing {

// Every samples/*.fsh, in name order.
std::vector<std::filesystem::path> sampleFonts();

}  // namespace fontsheet::testing
