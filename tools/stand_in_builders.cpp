/*
 * Serialises the bodies of width and map blocks: big-endian 16-bit header fields first, then the
 * entry bytes.
 */
#include "tools/stand_in_builders.hpp"

namespace fontsheet::tools {

using testing::appendBigEndian16;
using testing::Bytes;

Bytes widthBlockBody(const std::vector<WidthEntryBytes>& entries) {
    Bytes body;
    appendBigEndian16(body, 0);
    // The last index is inclusive, so 95 entries store 94; the list must not be empty.
    appendBigEndian16(body, static_cast<std::uint32_t>(entries.size() - 1));
    for (const WidthEntryBytes& entry : entries) body.insert(body.end(), {entry.leftOffset, entry.width});
    return body;
}

Bytes mapBlockBody(std::uint16_t method, std::uint16_t firstCode, std::uint16_t lastCode, std::uint16_t entryCount,
                   const Bytes& entries) {
    Bytes body;
    appendBigEndian16(body, method);
    appendBigEndian16(body, firstCode);
    appendBigEndian16(body, lastCode);
    // Written as passed, not derived from the entries, so the caller must keep the two consistent.
    appendBigEndian16(body, entryCount);
    testing::appendBytes(body, entries);
    return body;
}

}  // namespace fontsheet::tools
