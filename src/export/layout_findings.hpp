#pragma once
// What a check of a font's layout found: one finding a line, as the check
// prints it and the layout page lists it.

#include <cstdint>
#include <string>
#include <vector>

namespace fontsheet {

enum class FindingSeverity { warning, note };

// Character codes from `first` to `last`, both included.
struct CodeRange {
    std::uint16_t first;
    std::uint16_t last;
    bool operator==(const CodeRange&) const = default;
};

struct Finding {
    FindingSeverity severity = FindingSeverity::warning;
    // The block it is about ("MAP1" at its offset in the file); an empty tag
    // for the font as a whole.
    std::string blockTag;
    std::uint64_t blockOffset = 0;
    std::string text;
    // The glyphs and codes concerned, for the page to mark.
    std::vector<std::uint32_t> glyphs;
    std::vector<CodeRange> codes;
};

// "MAP1 block at 0x1a0", or "" for the font as a whole.
std::string findingPlace(const Finding& finding);
// "warning" or "note".
const char* severityName(FindingSeverity severity);

}  // namespace fontsheet
