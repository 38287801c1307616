#pragma once
// Width blocks for tests: the index range and the entries, each a left offset
// and a width of one byte.

#include <cstdint>
#include <utility>
#include <vector>

#include "support/font_writer.hpp"

namespace fontsheet::testing {

using OffsetWidth = std::pair<std::uint8_t, std::uint8_t>;

// The block body behind the 8-byte block header; use with
// FontWriter::block("WID1", ...). The entries need not agree with the range.
Bytes widthBlockBody(std::uint16_t firstIndex, std::uint16_t lastIndex, const std::vector<OffsetWidth>& entries);
// The same with the entries as raw bytes, which may stop inside an entry.
Bytes widthBlockBodyOfBytes(std::uint16_t firstIndex, std::uint16_t lastIndex, const Bytes& rawEntries = {});
// The range 0 to entries - 1; 1 to 65536 entries.
Bytes widthBlockBody(const std::vector<OffsetWidth>& entries);

}  // namespace fontsheet::testing
