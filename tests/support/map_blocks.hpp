#pragma once
// Map blocks for tests: the method, the code range, the entry count and the
// entries. The entry count defaults to the number of entries given; pass one
// to make it disagree with them.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "support/font_writer.hpp"

namespace fontsheet::testing {

using CodeGlyphPair = std::pair<std::uint16_t, std::uint16_t>;

// The block body behind the 8-byte block header; use with
// FontWriter::block("MAP1", ...). `entries` are appended as they are.
Bytes mapBlockBody(std::uint16_t mapMethod, std::uint16_t firstCode, std::uint16_t lastCode, std::uint16_t entryCount,
                   const Bytes& entries = {});

Bytes linearMapBody(std::uint16_t firstCode, std::uint16_t lastCode, std::uint16_t entryCount = 0);
Bytes tableMapBody(std::uint16_t firstCode, std::uint16_t lastCode, const std::vector<std::uint16_t>& glyphs,
                   std::optional<std::uint16_t> entryCount = std::nullopt);
Bytes sparseMapBody(std::uint16_t firstCode, std::uint16_t lastCode, const std::vector<CodeGlyphPair>& pairs,
                    std::optional<std::uint16_t> entryCount = std::nullopt);

}  // namespace fontsheet::testing
