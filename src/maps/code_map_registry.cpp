/*
 * Keeps an ordered list of maps together with a bitmap of the codes they answer, one bit a code.
 * Adding a map first works out which of its codes are still open, then drops, shrinks or keeps the
 * map, and marks those codes. A lookup walks the list and stops at the first answer, so the bitmap
 * and the list must change together.
 */
#include "maps/code_map_registry.hpp"

#include <algorithm>
#include <bit>

namespace fontsheet {

CodeMapRegistry::~CodeMapRegistry() { clear(); }

void CodeMapRegistry::clear() {
    for (std::unique_ptr<CodeMap>& map : maps_) map.reset();
    maps_.clear();
    // With the maps gone no code is answered; a bit left set would make later maps look dead for
    // that code.
    answered_.fill(0);
}

void CodeMapRegistry::markAnswered(std::uint16_t code) {
    // Code 130 is bit 2 of word 2.
    answered_[code / bitsPerWord] |= std::uint64_t{1} << (code % bitsPerWord);
}

std::vector<std::uint16_t> CodeMapRegistry::unansweredCodesIn(std::uint16_t first, std::uint16_t last) const {
    std::vector<std::uint16_t> codes;
    // A word of 64 codes at a time.
    for (std::size_t word = first / bitsPerWord; word <= last / bitsPerWord; ++word) {
        std::uint64_t open = ~answered_[word];
        const std::size_t wordStart = word * bitsPerWord;
        // Clears the codes before the first: for 70 in the word starting at 64, the shift by 6
        // drops bits 0 to 5.
        if (first > wordStart) open &= ~std::uint64_t{0} << (first - wordStart);
        // Clears the codes after the last: for 70 in that word, the shift by 57 keeps bits 0 to 6.
        // The test keeps the unsigned subtraction from wrapping in earlier words.
        if (last < wordStart + bitsPerWord - 1) open &= ~std::uint64_t{0} >> (wordStart + bitsPerWord - 1 - last);
        // Each step clears the lowest set bit, so codes come out ascending and full words cost one
        // test.
        for (; open != 0; open &= open - 1) {
            codes.push_back(static_cast<std::uint16_t>(wordStart + static_cast<std::size_t>(std::countr_zero(open))));
        }
    }
    return codes;
}

// The codes `map` answers that no held map answers yet, in ascending order.
std::vector<std::uint16_t> CodeMapRegistry::liveCodes(const CodeMap& map) const {
    if (const auto* sparse = dynamic_cast<const SparseCodeMap*>(&map)) {
        std::vector<std::uint16_t> codes;
        for (const auto& [code, glyph] : sparse->pairs()) {
            if (map.inRange(code) && !isAnswered(code)) codes.push_back(code);
        }
        return codes;
    }
    std::vector<std::uint16_t> codes =
        unansweredCodesIn(static_cast<std::uint16_t>(map.firstCode()), static_cast<std::uint16_t>(map.lastCode()));
    // Linear and table maps answer every code of their range; other kinds are asked.
    if (dynamic_cast<const LinearCodeMap*>(&map) == nullptr && dynamic_cast<const TableCodeMap*>(&map) == nullptr) {
        std::erase_if(codes, [&](std::uint16_t code) { return map.glyphIndex(code) == noGlyph; });
    }
    return codes;
}

void CodeMapRegistry::addMap(std::unique_ptr<CodeMap> map) {
    if (map == nullptr) return;
    // Must come before the marking below, or the map's own codes would count as answered.
    const std::vector<std::uint16_t> live = liveCodes(*map);
    if (live.empty()) return;  // no lookup would ever reach it

    // Stays 0 for a linear map, which stores no entries and so is never replaced.
    std::size_t heldEntries = 0;
    if (const auto* table = dynamic_cast<const TableCodeMap*>(map.get())) heldEntries = table->heldEntryCount();
    if (const auto* sparse = dynamic_cast<const SparseCodeMap*>(map.get())) heldEntries = sparse->pairCount();
    // Small slack, so ordinary fonts keep their maps as they were built.
    if (heldEntries > 2 * live.size() + 16) {
        auto replacement = std::make_unique<SparseCodeMap>(static_cast<std::uint16_t>(map->firstCode()),
                                                           static_cast<std::uint16_t>(map->lastCode()));
        for (const std::uint16_t code : live) {
            // Every live code has an answer other than noGlyph, so the cast loses nothing.
            replacement->setGlyphIndex(code, static_cast<std::uint16_t>(map->glyphIndex(code)));
        }
        map = std::move(replacement);
    }
    for (const std::uint16_t code : live) markAnswered(code);
    maps_.push_back(std::move(map));
}

std::int32_t CodeMapRegistry::findGlyphIndex(std::uint16_t code) const {
    for (const std::unique_ptr<CodeMap>& map : maps_) {
        const std::int32_t glyph = map->glyphIndex(code);
        if (glyph != noGlyph) return glyph;
    }
    return noGlyph;
}

}  // namespace fontsheet
