#include "maps/code_map_registry.hpp"

#include <bit>

namespace fontsheet {

CodeMapRegistry codeMapRegistry;

CodeMapRegistry::~CodeMapRegistry() { clear(); }

void CodeMapRegistry::clear() {
    for (std::unique_ptr<CodeMap>& map : maps_) map.reset();
    maps_.clear();
    answered_.fill(0);
}

bool CodeMapRegistry::isAnswered(std::uint16_t code) const {
    return (answered_[code / bitsPerWord] >> (code % bitsPerWord)) & 1;
}

void CodeMapRegistry::markAnswered(std::uint16_t code) {
    answered_[code / bitsPerWord] |= std::uint64_t{1} << (code % bitsPerWord);
}

// The codes `map` answers that no held map answers yet, in ascending order.
std::vector<std::uint16_t> CodeMapRegistry::unansweredCodes(const CodeMap& map) const {
    std::vector<std::uint16_t> codes;
    if (const auto* sparse = dynamic_cast<const SparseCodeMap*>(&map)) {
        for (const auto& [code, glyph] : sparse->pairs()) {
            if (map.inRange(code) && !isAnswered(code)) codes.push_back(code);
        }
        return codes;
    }
    const bool answersWholeRange =
        dynamic_cast<const LinearCodeMap*>(&map) != nullptr || dynamic_cast<const TableCodeMap*>(&map) != nullptr;
    // Walk the unanswered codes of the range a word of 64 codes at a time;
    // linear and table maps answer every one of them, other kinds are asked.
    const auto first = static_cast<std::size_t>(map.firstCode());
    const auto last = static_cast<std::size_t>(map.lastCode());
    for (std::size_t word = first / bitsPerWord; word <= last / bitsPerWord; ++word) {
        std::uint64_t open = ~answered_[word];
        const std::size_t wordStart = word * bitsPerWord;
        if (first > wordStart) open &= ~std::uint64_t{0} << (first - wordStart);
        if (last < wordStart + bitsPerWord - 1) open &= ~std::uint64_t{0} >> (wordStart + bitsPerWord - 1 - last);
        for (; open != 0; open &= open - 1) {
            const auto code = static_cast<std::uint16_t>(wordStart + static_cast<std::size_t>(std::countr_zero(open)));
            if (answersWholeRange || map.glyphIndex(code) != noGlyph) codes.push_back(code);
        }
    }
    return codes;
}

void CodeMapRegistry::addMap(std::unique_ptr<CodeMap> map) {
    if (map == nullptr) return;
    const std::vector<std::uint16_t> liveCodes = unansweredCodes(*map);
    if (liveCodes.empty()) return;  // no lookup would ever reach it

    std::size_t heldEntries = 0;
    if (const auto* table = dynamic_cast<const TableCodeMap*>(map.get())) heldEntries = table->heldEntryCount();
    if (const auto* sparse = dynamic_cast<const SparseCodeMap*>(map.get())) heldEntries = sparse->pairCount();
    // Small slack, so ordinary fonts keep their maps as they were built.
    if (heldEntries > 2 * liveCodes.size() + 16) {
        auto live = std::make_unique<SparseCodeMap>(static_cast<std::uint16_t>(map->firstCode()),
                                                    static_cast<std::uint16_t>(map->lastCode()));
        for (const std::uint16_t code : liveCodes) {
            live->setGlyphIndex(code, static_cast<std::uint16_t>(map->glyphIndex(code)));
        }
        map = std::move(live);
    }
    for (const std::uint16_t code : liveCodes) markAnswered(code);
    maps_.push_back(std::move(map));
}

std::int32_t CodeMapRegistry::findGlyphIndex(std::uint16_t code) const {
    for (const std::unique_ptr<CodeMap>& map : maps_) {
        const std::int32_t glyph = map->glyphIndex(code);
        if (glyph != noGlyph) return glyph;
    }
    return noGlyph;
}

void resetCodeMapRegistry() { codeMapRegistry.clear(); }

}  // namespace fontsheet
