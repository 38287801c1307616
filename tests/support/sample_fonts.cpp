#include "support/sample_fonts.hpp"

#include <algorithm>

namespace fontsheet::testing {

std::vector<std::filesystem::path> sampleFonts() {
    std::vector<std::filesystem::path> samples;
    for (const auto& entry : std::filesystem::directory_iterator(FONTSHEET_SAMPLE_FONTS_DIRECTORY))
        if (entry.path().extension() == ".fsh") samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());
    return samples;
}

}  // namespace fontsheet::testing
