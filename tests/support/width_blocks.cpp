/*
 * Builds width block bodies: two big-endian 16-bit indices, then an offset byte and a width byte
 * for each entry. The raw-byte form and the entries-only form both go through the first overload.
 */
#include "support/width_blocks.hpp"

#include <stdexcept>

namespace fontsheet::testing {

Bytes widthBlockBody(std::uint16_t firstIndex, std::uint16_t lastIndex, const std::vector<OffsetWidth>& entries) {
    Bytes body;
    appendBigEndian16(body, firstIndex);
    appendBigEndian16(body, lastIndex);
    for (const auto& [leftOffset, width] : entries) {
        body.push_back(leftOffset);
        body.push_back(width);
    }
    return body;
}

Bytes widthBlockBodyOfBytes(std::uint16_t firstIndex, std::uint16_t lastIndex, const Bytes& rawEntries) {
    Bytes body = widthBlockBody(firstIndex, lastIndex, std::vector<OffsetWidth>{});
    appendBytes(body, rawEntries);
    return body;
}

Bytes widthBlockBody(const std::vector<OffsetWidth>& entries) {
    // 65536 entries end at 65535, the top of 16 bits; with none, size - 1 would wrap.
    if (entries.empty() || entries.size() > 65536) throw std::invalid_argument("1 to 65536 entries");
    return widthBlockBody(0, static_cast<std::uint16_t>(entries.size() - 1), entries);
}

}  // namespace fontsheet::testing
