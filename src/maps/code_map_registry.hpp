#pragma once
// Every code map read during the run, in the order the map blocks came. A code
// is shown by the glyph of the first map that answers for it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "maps/code_map.hpp"

namespace fontsheet {

class CodeMapRegistry {
public:
    CodeMapRegistry() = default;
    ~CodeMapRegistry();  // releases the maps, the first appended first
    CodeMapRegistry(const CodeMapRegistry&) = delete;
    CodeMapRegistry& operator=(const CodeMapRegistry&) = delete;

    // Takes ownership. Only the first map that answers a code is ever asked
    // about it, so whatever a new map holds for codes that earlier maps answer
    // is dead weight: a map that answers nothing new is released at once, and
    // one that mostly holds dead answers is replaced by a sparse map of its
    // live ones. Lookups are the same as with every map kept whole; what a
    // registry holds stays bounded by the 65536 codes, however many
    // overlapping map blocks a file repeats.
    void addMap(std::unique_ptr<CodeMap> map);

    // The first map's answer other than -1, in the order of appending; -1
    // when no map answers.
    std::int32_t findGlyphIndex(std::uint16_t code) const;

    // Whether some map already answers the code, so that nothing appended
    // later can change its lookup.
    bool isAnswered(std::uint16_t code) const { return (answered_[code / bitsPerWord] >> (code % bitsPerWord)) & 1; }
    // The codes from first to last, both included, that no map answers yet,
    // in ascending order.
    std::vector<std::uint16_t> unansweredCodesIn(std::uint16_t first, std::uint16_t last) const;

    std::size_t mapCount() const { return maps_.size(); }
    const CodeMap& mapAt(std::size_t position) const { return *maps_.at(position); }
    void clear();

private:
    static constexpr std::size_t codeCount = 65536;
    static constexpr std::size_t bitsPerWord = 64;

    void markAnswered(std::uint16_t code);
    std::vector<std::uint16_t> liveCodes(const CodeMap& map) const;

    std::vector<std::unique_ptr<CodeMap>> maps_;
    std::array<std::uint64_t, codeCount / bitsPerWord> answered_{};  // codes some held map answers
};

}  // namespace fontsheet
