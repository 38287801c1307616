#pragma once
// Maps from character code to glyph index over one contiguous range of codes.
// A lookup answers a glyph index from 0 to 65535, or -1 when the map shows no
// glyph for the code.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace fontsheet {

inline constexpr std::int32_t noGlyph = -1;

// The base answers -1 for every code; each kind overrides the lookup.
class CodeMap {
public:
    CodeMap(std::uint16_t first, std::uint16_t last);
    virtual ~CodeMap() = default;
    CodeMap(const CodeMap&) = delete;
    CodeMap& operator=(const CodeMap&) = delete;

    // Follows the kind's lookup; no kind overrides it.
    virtual bool isUnmapped(std::uint16_t code) const;
    virtual std::int32_t glyphIndex(std::uint16_t code) const;
    // The range runs from the smaller to the larger of the two codes.
    virtual void setRange(std::uint16_t first, std::uint16_t last);

    bool inRange(std::uint16_t code) const { return firstCode_ <= code && code <= lastCode_; }
    std::int32_t firstCode() const { return firstCode_; }
    std::int32_t lastCode() const { return lastCode_; }

private:
    std::int32_t firstCode_ = 0;
    std::int32_t lastCode_ = 0;
};

// The codes of the range are shown by consecutive glyphs, the first code by glyph 0.
class LinearCodeMap final : public CodeMap {
public:
    LinearCodeMap(std::uint16_t first, std::uint16_t last);
    std::int32_t glyphIndex(std::uint16_t code) const override;
};

// One glyph index per code of the range; a position never written holds 0.
class TableCodeMap final : public CodeMap {
public:
    TableCodeMap(std::uint16_t first, std::uint16_t last);
    std::int32_t glyphIndex(std::uint16_t code) const override;
    // Keeps the positions that still fit; added positions hold 0.
    void setRange(std::uint16_t first, std::uint16_t last) override;

    // Positions outside the table are ignored.
    void setEntry(std::int32_t position, std::uint16_t glyph);
    std::int32_t positionCount() const { return lastCode() - firstCode() + 1; }
    // Only the positions up to the last one written are held in memory; the
    // rest read as 0 without costing anything.
    std::size_t heldEntryCount() const { return heldEntries_.size(); }

private:
    std::vector<std::uint16_t> heldEntries_;
};

// Stored (code, glyph index) pairs; a code without a pair answers -1.
class SparseCodeMap final : public CodeMap {
public:
    SparseCodeMap(std::uint16_t first, std::uint16_t last);
    std::int32_t glyphIndex(std::uint16_t code) const override;

    // The last call for a code wins; the pair is kept even outside the range.
    void setGlyphIndex(std::uint16_t code, std::uint16_t glyph);
    std::size_t pairCount() const { return pairs_.size(); }
    const std::map<std::uint16_t, std::uint16_t>& pairs() const { return pairs_; }

private:
    std::map<std::uint16_t, std::uint16_t> pairs_;
};

}  // namespace fontsheet
