#pragma once
// Ranges of character codes and glyph indices as the check names them in
// its findings ("codes 0x41 (65) to 0x5a (90)", "glyphs 3 to 5"), and the two
// range structures that keep its work in proportion to the blocks however
// many overlap: the codes no map has answered yet, and the glyph indices
// earlier width blocks gave entries for.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/format_limits.hpp"
#include "layout/layout_findings.hpp"

namespace fontsheet {

// Ranges named in one finding; the rest are counted.
inline constexpr std::size_t listedRanges = 8;

std::string hexOf(std::uint64_t value);
// "1 byte", "3 bytes".
std::string plural(std::uint64_t count, const char* one, const char* many);
// "glyph 4" or "glyphs 4 to 6".
std::string spanText(const char* one, const char* many, std::uint64_t first, std::uint64_t last);

// Sorted values as ranges of consecutive ones.
template <typename Value>
std::vector<std::pair<Value, Value>> rangesOf(std::vector<Value> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::vector<std::pair<Value, Value>> ranges;
    for (const Value value : values) {
        if (!ranges.empty() && std::uint64_t{ranges.back().second} + 1 == value)
            ranges.back().second = value;
        else
            ranges.emplace_back(value, value);
    }
    return ranges;
}

std::vector<CodeRange> codeRanges(const std::vector<std::uint16_t>& codes);
std::uint64_t codeCountOf(const std::vector<CodeRange>& ranges);
// "glyph 4", "glyphs 1 to 3, 7", with the ranges past the first few counted.
std::string glyphsText(const std::vector<std::uint32_t>& glyphs);
// "0x41 (65)", or "U+0041" for Unicode codes; lists of codes as ranges,
// "codes 0x41 (65) to 0x5a (90), 0x61 (97)".
std::string codeText(bool unicode, std::uint16_t code);
std::string codeRangesText(bool unicode, const std::vector<CodeRange>& ranges);

// The codes no map has answered yet, as disjoint ranges keyed by their first
// code; marking a range answered costs in proportion to the ranges it meets,
// so many overlapping maps stay cheap.
class UnansweredCodes {
public:
    UnansweredCodes() { ranges_[0] = characterCodeCount - 1; }
    // Marks [first, last] answered; returns the codes of it that already were.
    std::vector<CodeRange> answer(std::uint32_t first, std::uint32_t last, std::vector<CodeRange>& newlyAnswered);

private:
    std::map<std::uint32_t, std::uint32_t> ranges_;
};

// The glyph indices earlier width blocks gave entries for, each with the
// first block that did: which earlier block a new range meets first is one
// lookup in a tree of minimums, and each index is given its block once, so
// many overlapping blocks stay cheap.
class StatedIndices {
public:
    // The first earlier block among those whose indices [first, last] meets;
    // then its indices that no block gave yet count as given by `block`.
    std::optional<std::size_t> add(std::uint32_t first, std::uint32_t last, std::size_t block);

private:
    static constexpr std::size_t none = SIZE_MAX;
    static constexpr std::uint32_t leaves = glyphIndexCount;

    void give(std::uint32_t index, std::size_t block);
    std::size_t lowest(std::uint32_t first, std::uint32_t last) const;

    std::vector<std::size_t> tree_ = std::vector<std::size_t>(2 * leaves, none);
    UnansweredCodes ungiven_;
};

}  // namespace fontsheet
