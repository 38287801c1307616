/*
 * Keeps only the entries a glyph index can reach but counts each append, so size() can exceed what
 * entryAt() can look up.
 */
#include "metrics/width_table.hpp"

namespace fontsheet {

void WidthTable::append(WidthEntry entry) {
    if (kept_.size() < keptPositions) kept_.push_back(entry);
    ++size_;
}

std::optional<WidthEntry> WidthTable::entryAt(std::uint16_t position) const {
    if (position >= kept_.size()) return std::nullopt;
    return kept_[position];
}

void WidthTable::clear() {
    kept_.clear();
    kept_.shrink_to_fit();
    size_ = 0;
}

}  // namespace fontsheet
