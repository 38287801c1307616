/*
 * Builds the bodies of map blocks. One function writes the four leading numbers and appends the
 * entries; the others encode their entries big-endian and call it with method 0, 2 or 3. Range,
 * count and entries are written as given, without a check against each other.
 */
#include "support/map_blocks.hpp"

namespace fontsheet::testing {

Bytes mapBlockBody(std::uint16_t mapMethod, std::uint16_t firstCode, std::uint16_t lastCode, std::uint16_t entryCount,
                   const Bytes& entries) {
    Bytes body;
    appendBigEndian16(body, mapMethod);
    appendBigEndian16(body, firstCode);
    appendBigEndian16(body, lastCode);
    appendBigEndian16(body, entryCount);
    appendBytes(body, entries);
    return body;
}

Bytes linearMapBody(std::uint16_t firstCode, std::uint16_t lastCode, std::uint16_t entryCount) {
    return mapBlockBody(0, firstCode, lastCode, entryCount);
}

Bytes tableMapBody(std::uint16_t firstCode, std::uint16_t lastCode, const std::vector<std::uint16_t>& glyphs,
                   std::optional<std::uint16_t> entryCount) {
    Bytes entries;
    for (const std::uint16_t glyph : glyphs) appendBigEndian16(entries, glyph);
    // An explicit 0 is kept as the count, and the cast keeps the low 16 bits.
    return mapBlockBody(2, firstCode, lastCode, entryCount.value_or(static_cast<std::uint16_t>(glyphs.size())),
                        entries);
}

Bytes sparseMapBody(std::uint16_t firstCode, std::uint16_t lastCode, const std::vector<CodeGlyphPair>& pairs,
                    std::optional<std::uint16_t> entryCount) {
    Bytes entries;
    // Pairs keep the given order, duplicates included: {0x41, 2} becomes 00 41 00 02 and counts as
    // one entry.
    for (const auto& [code, glyph] : pairs) {
        appendBigEndian16(entries, code);
        appendBigEndian16(entries, glyph);
    }
    return mapBlockBody(3, firstCode, lastCode, entryCount.value_or(static_cast<std::uint16_t>(pairs.size())), entries);
}

}  // namespace fontsheet::testing
