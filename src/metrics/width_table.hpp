#pragma once
// The widths of all width blocks of the font, in file order: position 0 is the
// first entry of the first block, a later block continues behind the last
// entry of the one before.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/format_limits.hpp"

namespace fontsheet {

struct WidthEntry {
    std::uint16_t leftOffset;  // pixels from the cell's left edge to the glyph's, 0 to 255
    std::uint16_t width;  // pixels, 0 to 255
};

class WidthTable {
public:
    void append(WidthEntry entry);
    // Every entry appended, also those past the positions a glyph can have.
    std::uint64_t size() const { return size_; }
    // The entry of a glyph index; nothing when the table holds no more than
    // `position` entries.
    std::optional<WidthEntry> entryAt(std::uint16_t position) const;
    void clear();

private:
    // Glyph indices run from 0 to 65535, so only these positions are ever
    // looked up: entries beyond them are counted, not kept, which bounds the
    // memory of a file that repeats overlapping width blocks.
    static constexpr std::size_t keptPositions = widthTablePositions;
    std::vector<WidthEntry> kept_;
    std::uint64_t size_ = 0;
};

}  // namespace fontsheet
