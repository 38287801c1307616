#pragma once
// Blocks of a font may overlap, each reading on over the blocks behind it, so
// a small file can name the same bytes again and again. What the blocks of
// one kind may take over a whole run is therefore a share of the file's size
// plus a fixed allowance; the budget counts what they took.

#include <cstdint>

namespace fontsheet {

class FileShareBudget {
public:
    constexpr FileShareBudget(std::uint64_t timesFileSize, std::uint64_t extraBytes)
        : timesFileSize_(timesFileSize), extraBytes_(extraBytes) {}

    constexpr std::uint64_t limitFor(std::uint64_t fileSize) const { return timesFileSize_ * fileSize + extraBytes_; }
    // Bytes still to be had in a file of `fileSize` bytes.
    constexpr std::uint64_t leftFor(std::uint64_t fileSize) const {
        const std::uint64_t limit = limitFor(fileSize);
        return limit > taken_ ? limit - taken_ : 0;
    }
    // Whether `bytes` more stay within the budget.
    constexpr bool fits(std::uint64_t bytes, std::uint64_t fileSize) const {
        return taken_ + bytes <= limitFor(fileSize);
    }
    // Whole items of `itemBytes` among the next `wanted` that the budget still allows.
    constexpr std::uint64_t itemsAllowed(std::uint64_t wanted, std::uint64_t itemBytes, std::uint64_t fileSize) const {
        const std::uint64_t left = leftFor(fileSize) / itemBytes;
        return left < wanted ? left : wanted;
    }
    constexpr void take(std::uint64_t bytes) { taken_ += bytes; }
    constexpr std::uint64_t taken() const { return taken_; }

private:
    std::uint64_t timesFileSize_;
    std::uint64_t extraBytes_;
    std::uint64_t taken_ = 0;
};

}  // namespace fontsheet
