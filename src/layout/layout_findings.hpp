#pragma once
// What a check of a font's layout found: one finding a line, as the check
// prints it and the layout page lists it.

#include <cstddef>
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

// What a check found: its findings in order, at most `largestKeptFindings`
// of them (a hostile font can have one for every few bytes), and how many
// more it found of each kind.
inline constexpr std::size_t largestKeptFindings = 1000;
struct LayoutFindings {
    std::vector<Finding> findings;
    std::uint64_t omittedWarnings = 0;
    std::uint64_t omittedNotes = 0;

    std::uint64_t warningCount() const;
    std::uint64_t noteCount() const;
};

// "MAP1 block at offset 416 (0x1a0)", or "" for the font as a whole.
std::string findingPlace(const Finding& finding);
// "warning" or "note".
const char* severityName(FindingSeverity severity);

}  // namespace fontsheet
