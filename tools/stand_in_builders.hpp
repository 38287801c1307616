#pragma once
// Stand-ins until the shared width, map and tile builders of tests/support land.

#include <cstdint>
#include <vector>

#include "support/font_writer.hpp"

namespace fontsheet::tools {

struct WidthEntryBytes {
    std::uint8_t leftOffset = 0;
    std::uint8_t width = 0;
};

testing::Bytes widthBlockBody(const std::vector<WidthEntryBytes>& entries);
testing::Bytes mapBlockBody(std::uint16_t method, std::uint16_t firstCode, std::uint16_t lastCode,
                            std::uint16_t entryCount, const testing::Bytes& entries);

}  // namespace fontsheet::tools
