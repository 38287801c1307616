/*
 * Turns codes and glyph indices into the short texts that findings use, and tracks which values of
 * a range were claimed before. The list texts spell out the first listedRanges ranges and count
 * what the others hold. StatedIndices builds on UnansweredCodes: it asks its tree of minimums
 * which block came first, then has answer() pick out the indices still free and gives those to the
 * new block.
 */
#include "layout/code_ranges.hpp"

#include <cstdio>

namespace fontsheet {

std::string hexOf(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string spanText(const char* one, const char* many, std::uint64_t first, std::uint64_t last) {
    if (first == last) return std::string(one) + " " + std::to_string(first);
    return std::string(many) + " " + std::to_string(first) + " to " + std::to_string(last);
}

std::vector<CodeRange> codeRanges(const std::vector<std::uint16_t>& codes) {
    std::vector<CodeRange> ranges;
    // rangesOf sorts its own copy and drops duplicates, so the codes may come in any order: 7, 5,
    // 6, 5 gives the one range 5 to 7.
    for (const auto& [first, last] : rangesOf(codes)) ranges.push_back(CodeRange{first, last});
    return ranges;
}

std::string glyphsText(const std::vector<std::uint32_t>& glyphs) {
    const auto ranges = rangesOf(glyphs);
    // Counts distinct glyphs, not ranges, so the single range 3 to 5 still reads "glyphs".
    std::uint64_t count = 0;
    for (const auto& [first, last] : ranges) count += last - first + 1;
    std::string text = count == 1 ? "glyph " : "glyphs ";
    for (std::size_t i = 0; i < ranges.size() && i < listedRanges; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(ranges[i].first);
        if (ranges[i].second != ranges[i].first) text += " to " + std::to_string(ranges[i].second);
    }
    if (ranges.size() > listedRanges) {
        std::uint64_t rest = 0;
        for (std::size_t i = listedRanges; i < ranges.size(); ++i) rest += ranges[i].second - ranges[i].first + 1;
        text += ", and " + plural(rest, "more", "more");
    }
    return text;
}

std::uint64_t codeCountOf(const std::vector<CodeRange>& ranges) {
    std::uint64_t count = 0;
    for (const CodeRange& range : ranges) count += std::uint64_t{range.last} - range.first + 1;
    return count;
}

std::string codeText(bool unicode, std::uint16_t code) {
    if (unicode) {
        char text[16];
        std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
        return text;
    }
    return hexOf(code) + " (" + std::to_string(code) + ")";
}

std::string codeRangesText(bool unicode, const std::vector<CodeRange>& ranges) {
    const std::uint64_t count = codeCountOf(ranges);
    std::string text = count == 1 ? "code " : "codes ";
    // Ranges are listed in the order given and neighbours are not joined; a caller that wants them
    // merged goes through codeRanges first.
    for (std::size_t i = 0; i < ranges.size() && i < listedRanges; ++i) {
        if (i > 0) text += ", ";
        text += codeText(unicode, ranges[i].first);
        if (ranges[i].last != ranges[i].first) text += " to " + codeText(unicode, ranges[i].last);
    }
    if (ranges.size() > listedRanges) {
        std::uint64_t rest = 0;
        for (std::size_t i = listedRanges; i < ranges.size(); ++i)
            rest += std::uint64_t{ranges[i].last} - ranges[i].first + 1;
        text += ", and " + std::to_string(rest) + " more";
    }
    return text;
}

std::vector<CodeRange> UnansweredCodes::answer(std::uint32_t first, std::uint32_t last,
                                               std::vector<CodeRange>& newlyAnswered) {
    std::vector<CodeRange> fresh;
    // Find the first free range that can meet [first, last]: the one starting at or before first
    // if it reaches that far, otherwise the next.
    auto at = ranges_.upper_bound(first);
    if (at != ranges_.begin()) {
        --at;
        if (at->second < first) ++at;
    }
    while (at != ranges_.end() && at->first <= last) {
        const std::uint32_t start = at->first, end = at->second;
        const std::uint32_t from = std::max(start, first), to = std::min(end, last);
        fresh.push_back(CodeRange{static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(to)});
        at = ranges_.erase(at);
        // Put back what sticks out on either side. Were 0 to 99 free, answering 10 to 20 would
        // leave 0 to 9 and 21 to 99.
        if (start < from) ranges_[start] = from - 1;
        if (end > to) {
            ranges_[to + 1] = end;
            break;
        }
    }
    std::vector<CodeRange> already;
    // The gaps between the fresh ranges were answered before. After 10 to 20, a call for 15 to 30
    // finds 21 to 30 fresh and returns 15 to 20. next has 32 bits so that it can step past 65535
    // without wrapping.
    std::uint32_t next = first;
    for (const CodeRange& range : fresh) {
        if (range.first > next)
            already.push_back(CodeRange{static_cast<std::uint16_t>(next), static_cast<std::uint16_t>(range.first - 1)});
        next = std::uint32_t{range.last} + 1;
    }
    if (next <= last) already.push_back(CodeRange{static_cast<std::uint16_t>(next), static_cast<std::uint16_t>(last)});
    newlyAnswered = std::move(fresh);
    return already;
}

std::optional<std::size_t> StatedIndices::add(std::uint32_t first, std::uint32_t last, std::size_t block) {
    // Ask before giving, or the block would meet its own indices.
    const std::size_t met = lowest(first, last);
    std::vector<CodeRange> fresh;
    ungiven_.answer(first, last, fresh);
    for (const CodeRange& range : fresh)
        for (std::uint32_t index = range.first; index <= range.last; ++index) give(index, block);
    if (met == none) return std::nullopt;
    return met;
}

void StatedIndices::give(std::uint32_t index, std::size_t block) {
    // The leaf is overwritten without a comparison, which is right because add() passes only
    // indices that ungiven_ still had free. The minimums above it are then renewed up to the root,
    // node 1.
    std::size_t node = leaves + index;
    tree_[node] = block;
    for (node /= 2; node >= 1; node /= 2) tree_[node] = std::min(tree_[2 * node], tree_[2 * node + 1]);
}

std::size_t StatedIndices::lowest(std::uint32_t first, std::uint32_t last) const {
    std::size_t result = none;
    // Climbs with the half-open node range [low, high). An odd low is a right child and an odd
    // high follows a left child; their parents would take in leaves outside the range, so these
    // nodes are counted on their own. With 8 leaves, indices 3 to 5 are nodes 11 to 13: node 11 is
    // taken first, then node 6, which covers 12 and 13.
    for (std::size_t low = leaves + first, high = leaves + std::size_t{last} + 1; low < high; low /= 2, high /= 2) {
        if (low & 1) result = std::min(result, tree_[low++]);
        if (high & 1) result = std::min(result, tree_[--high]);
    }
    return result;
}

}  // namespace fontsheet
