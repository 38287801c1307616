/*
 * Answers which glyph shows a 16-bit code: each kind first tests the code against the range held
 * in the base, then computes the index, reads it from a vector or searches stored pairs. The base
 * constructor sets the range before a derived constructor body runs, so lookups and table
 * positions can rely on the first code being the smaller.
 */
#include "maps/code_map.hpp"

#include <utility>

namespace fontsheet {

CodeMap::CodeMap(std::uint16_t first, std::uint16_t last) { CodeMap::setRange(first, last); }

bool CodeMap::isUnmapped(std::uint16_t code) const { return glyphIndex(code) == noGlyph; }

std::int32_t CodeMap::glyphIndex(std::uint16_t) const { return noGlyph; }

void CodeMap::setRange(std::uint16_t first, std::uint16_t last) {
    firstCode_ = first;
    lastCode_ = last;
    if (firstCode_ > lastCode_) std::swap(firstCode_, lastCode_);
}

LinearCodeMap::LinearCodeMap(std::uint16_t first, std::uint16_t last) : CodeMap(first, last) {}

std::int32_t LinearCodeMap::glyphIndex(std::uint16_t code) const {
    if (!inRange(code)) return noGlyph;
    return code - firstCode();
}

TableCodeMap::TableCodeMap(std::uint16_t first, std::uint16_t last) : CodeMap(first, last) {
    TableCodeMap::setRange(first, last);
}

std::int32_t TableCodeMap::glyphIndex(std::uint16_t code) const {
    if (!inRange(code)) return noGlyph;
    const auto position = static_cast<std::size_t>(code - firstCode());
    // A position past the held entries answers glyph 0, which counts as an answer, unlike noGlyph.
    return position < heldEntries_.size() ? heldEntries_[position] : 0;
}

void TableCodeMap::setRange(std::uint16_t first, std::uint16_t last) {
    CodeMap::setRange(first, last);
    const auto positions = static_cast<std::size_t>(positionCount());
    // Only shrinking touches the vector. Entries keep their position, not their code: position 3
    // is code 13 in a range from 10, but code 15 once the range starts at 12.
    if (heldEntries_.size() > positions) heldEntries_.resize(positions);
}

void TableCodeMap::setEntry(std::int32_t position, std::uint16_t glyph) {
    if (position < 0 || position >= positionCount()) return;
    const auto held = static_cast<std::size_t>(position);
    if (held >= heldEntries_.size()) {
        if (glyph == 0) return;  // unwritten positions already read as 0
        // Writing position 5 of an empty table holds six entries, the first five 0.
        heldEntries_.resize(held + 1, 0);
    }
    heldEntries_[held] = glyph;
}

SparseCodeMap::SparseCodeMap(std::uint16_t first, std::uint16_t last) : CodeMap(first, last) {}

std::int32_t SparseCodeMap::glyphIndex(std::uint16_t code) const {
    if (!inRange(code)) return noGlyph;
    const auto pair = pairs_.find(code);
    return pair != pairs_.end() ? pair->second : noGlyph;
}

void SparseCodeMap::setGlyphIndex(std::uint16_t code, std::uint16_t glyph) { pairs_[code] = glyph; }

}  // namespace fontsheet
