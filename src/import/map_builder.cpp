#include "import/map_builder.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "common/font_records.hpp"

namespace fontsheet {
namespace {

// Bytes each choice costs in the file.
constexpr std::uint64_t blockHeaderBytes = sizeof(MapBlockHeader);
constexpr std::uint64_t tableEntryBytes = 2;
constexpr std::uint64_t sparseEntryBytes = 4;
// A block holds at most this many entries (a 16-bit count).
constexpr std::size_t largestEntryCount = 65535;
// A linear map may carry this many codes that the sparse map answers in its
// place; beyond it a table is as good or better.
constexpr std::uint32_t largestLinearExceptions = 64;

enum class Cover : std::uint8_t { none, sparse, table, linear };

struct Step {
    std::uint64_t cost = std::numeric_limits<std::uint64_t>::max();
    Cover cover = Cover::none;
    std::uint32_t start = 0;  // position the covering choice starts at
};

// The cheapest cover of the codes first..last, all answered, by sparse
// pairs (when `sparseAllowed`), tables and linear maps with exceptions.
// Appends the chosen blocks and the sparse pairs; returns the cost.
std::uint64_t coverRun(const CodeAnswers& answers, std::uint32_t first, std::uint32_t last, bool sparseAllowed,
                       std::vector<PlannedMapBlock>& blocks, std::vector<SparseMapPair>& pairs) {
    const std::uint32_t count = last - first + 1;
    std::vector<Step> steps(count + 1);
    steps[0].cost = 0;
    auto relax = [&](std::uint32_t to, std::uint64_t cost, Cover cover, std::uint32_t start) {
        if (cost < steps[to].cost) steps[to] = Step{cost, cover, start};
    };
    auto glyphAt = [&](std::uint32_t position) { return answers[first + position]; };

    // A table from start to j costs header + 2 (j - start): the best start is
    // the one with the least cost - 2 start.
    std::int64_t bestTableKey = std::numeric_limits<std::int64_t>::max();
    std::uint32_t bestTableStart = 0;
    for (std::uint32_t position = 0; position <= count; ++position) {
        if (position > 0) {
            relax(position,
                  static_cast<std::uint64_t>(bestTableKey +
                                             static_cast<std::int64_t>(tableEntryBytes * position + blockHeaderBytes)),
                  Cover::table, bestTableStart);
        }
        if (position == count) break;
        const std::uint64_t here = steps[position].cost;
        const std::int64_t tableKey =
            static_cast<std::int64_t>(here) - static_cast<std::int64_t>(tableEntryBytes * position);
        if (tableKey < bestTableKey) {
            bestTableKey = tableKey;
            bestTableStart = position;
        }
        if (sparseAllowed) relax(position + 1, here + sparseEntryBytes, Cover::sparse, position);

        // A linear map from this code: code c shows glyph c - first code.
        const bool startsItsGlyphs = glyphAt(position) == 0;
        const bool secondFollows = sparseAllowed && position + 1 < count && glyphAt(position + 1) == 1;
        if (!startsItsGlyphs && !secondFollows) continue;
        std::uint32_t exceptions = 0;
        for (std::uint32_t end = position; end < count; ++end) {
            if (glyphAt(end) == static_cast<std::int32_t>(end - position)) {
                relax(end + 1, here + blockHeaderBytes + sparseEntryBytes * exceptions, Cover::linear, position);
            } else if (!sparseAllowed || ++exceptions > largestLinearExceptions) {
                break;
            }
        }
    }

    const std::uint64_t cost = steps[count].cost;
    std::vector<PlannedMapBlock> chosen;
    for (std::uint32_t position = count; position > 0;) {
        const Step& step = steps[position];
        const std::uint32_t start = step.start;
        const auto firstCode = static_cast<std::uint16_t>(first + start);
        const auto lastCode = static_cast<std::uint16_t>(first + position - 1);
        switch (step.cover) {
        case Cover::sparse:
            pairs.push_back({firstCode, static_cast<std::uint16_t>(glyphAt(start))});
            break;
        case Cover::table: {
            PlannedMapBlock table{tableMapMethod, firstCode, lastCode, {}, {}};
            for (std::uint32_t p = start; p < position; ++p)
                table.tableGlyphs.push_back(static_cast<std::uint16_t>(glyphAt(p)));
            chosen.push_back(std::move(table));
            break;
        }
        case Cover::linear:
            chosen.push_back(PlannedMapBlock{linearMapMethod, firstCode, lastCode, {}, {}});
            for (std::uint32_t p = start; p < position; ++p) {
                if (glyphAt(p) != static_cast<std::int32_t>(p - start))
                    pairs.push_back({static_cast<std::uint16_t>(first + p), static_cast<std::uint16_t>(glyphAt(p))});
            }
            break;
        case Cover::none:
            return cost;  // not reached: every position has a cover
        }
        position = start;
    }
    blocks.insert(blocks.end(), chosen.rbegin(), chosen.rend());
    return cost;
}

// Tables whose trailing entries are 0 leave them out (a position never
// written answers 0), and no block holds more entries than its count can say.
void finishTables(std::vector<PlannedMapBlock>& blocks) {
    std::vector<PlannedMapBlock> finished;
    for (PlannedMapBlock& block : blocks) {
        if (block.mapMethod != tableMapMethod) {
            finished.push_back(std::move(block));
            continue;
        }
        std::uint32_t firstCode = block.firstCode;
        std::vector<std::uint16_t>& glyphs = block.tableGlyphs;
        while (glyphs.size() > largestEntryCount) {
            PlannedMapBlock part{tableMapMethod,
                                 static_cast<std::uint16_t>(firstCode),
                                 static_cast<std::uint16_t>(firstCode + largestEntryCount - 1),
                                 {glyphs.begin(), glyphs.begin() + largestEntryCount},
                                 {}};
            finished.push_back(std::move(part));
            glyphs.erase(glyphs.begin(), glyphs.begin() + largestEntryCount);
            firstCode += largestEntryCount;
        }
        block.firstCode = static_cast<std::uint16_t>(firstCode);
        while (!glyphs.empty() && glyphs.back() == 0) glyphs.pop_back();
        finished.push_back(std::move(block));
    }
    blocks = std::move(finished);
}

std::vector<PlannedMapBlock> sparseBlocksOf(std::vector<SparseMapPair> pairs) {
    std::sort(pairs.begin(), pairs.end(),
              [](const SparseMapPair& a, const SparseMapPair& b) { return a.code < b.code; });
    std::vector<PlannedMapBlock> blocks;
    for (std::size_t begin = 0; begin < pairs.size(); begin += largestEntryCount) {
        const std::size_t end = std::min(pairs.size(), begin + largestEntryCount);
        PlannedMapBlock block{sparseMapMethod, pairs[begin].code, pairs[end - 1].code, {}, {}};
        block.sparsePairs.assign(pairs.begin() + static_cast<std::ptrdiff_t>(begin),
                                 pairs.begin() + static_cast<std::ptrdiff_t>(end));
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::uint64_t byteCountOf(const std::vector<PlannedMapBlock>& blocks) {
    std::uint64_t bytes = 0;
    for (const PlannedMapBlock& block : blocks) {
        bytes +=
            blockHeaderBytes + tableEntryBytes * block.tableGlyphs.size() + sparseEntryBytes * block.sparsePairs.size();
    }
    return bytes;
}

// The blocks of one way of covering: with a sparse map first, or without one.
std::vector<PlannedMapBlock> planWith(const CodeAnswers& answers, bool sparseAllowed) {
    std::vector<PlannedMapBlock> ranged;
    std::vector<SparseMapPair> pairs;
    for (std::uint32_t code = 0; code < characterCodeCount;) {
        if (answers[code] == noGlyph) {
            ++code;
            continue;
        }
        std::uint32_t last = code;
        while (last + 1 < characterCodeCount && answers[last + 1] != noGlyph) ++last;
        coverRun(answers, code, last, sparseAllowed, ranged, pairs);
        code = last + 1;
    }
    finishTables(ranged);
    std::vector<PlannedMapBlock> blocks = sparseBlocksOf(std::move(pairs));
    blocks.insert(blocks.end(), std::make_move_iterator(ranged.begin()), std::make_move_iterator(ranged.end()));
    return blocks;
}

}  // namespace

CodeAnswers answersOf(const CodeMapRegistry& registry) {
    CodeAnswers answers;
    for (std::uint32_t code = 0; code < characterCodeCount; ++code)
        answers[code] = registry.findGlyphIndex(static_cast<std::uint16_t>(code));
    return answers;
}

std::vector<PlannedMapBlock> planMapBlocks(const CodeAnswers& answers) {
    std::vector<PlannedMapBlock> withSparse = planWith(answers, true);
    std::vector<PlannedMapBlock> withoutSparse = planWith(answers, false);
    return byteCountOf(withoutSparse) <= byteCountOf(withSparse) ? withoutSparse : withSparse;
}

std::vector<std::uint8_t> mapBlockBytes(const std::vector<PlannedMapBlock>& blocks) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(byteCountOf(blocks)));
    for (const PlannedMapBlock& block : blocks) {
        const std::size_t entryCount =
            block.mapMethod == tableMapMethod ? block.tableGlyphs.size() : block.sparsePairs.size();
        MapBlockHeader header{};
        std::memcpy(header.tag, "MAP1", 4);
        header.blockSize.set(static_cast<std::uint32_t>(blockHeaderBytes + tableEntryBytes * block.tableGlyphs.size() +
                                                        sparseEntryBytes * block.sparsePairs.size()));
        header.mapMethod.set(block.mapMethod);
        header.firstCode.set(block.firstCode);
        header.lastCode.set(block.lastCode);
        header.entryCount.set(static_cast<std::uint16_t>(entryCount));
        const auto* headerBytes = reinterpret_cast<const std::uint8_t*>(&header);
        bytes.insert(bytes.end(), headerBytes, headerBytes + sizeof header);
        for (const std::uint16_t glyph : block.tableGlyphs) {
            BigEndian16 entry{};
            entry.set(glyph);
            bytes.insert(bytes.end(), entry.bytes, entry.bytes + sizeof entry);
        }
        for (const SparseMapPair& pair : block.sparsePairs) {
            BigEndian16 code{}, glyph{};
            code.set(pair.code);
            glyph.set(pair.glyph);
            bytes.insert(bytes.end(), code.bytes, code.bytes + sizeof code);
            bytes.insert(bytes.end(), glyph.bytes, glyph.bytes + sizeof glyph);
        }
    }
    return bytes;
}

CodeAnswers answersOf(const std::vector<PlannedMapBlock>& blocks) {
    CodeMapRegistry registry;
    for (const PlannedMapBlock& block : blocks) {
        switch (block.mapMethod) {
        case linearMapMethod:
            registry.addMap(std::make_unique<LinearCodeMap>(block.firstCode, block.lastCode));
            break;
        case tableMapMethod: {
            auto table = std::make_unique<TableCodeMap>(block.firstCode, block.lastCode);
            for (std::size_t i = 0; i < block.tableGlyphs.size(); ++i)
                table->setEntry(static_cast<std::int32_t>(i), block.tableGlyphs[i]);
            registry.addMap(std::move(table));
            break;
        }
        case sparseMapMethod: {
            auto sparse = std::make_unique<SparseCodeMap>(block.firstCode, block.lastCode);
            for (const SparseMapPair& pair : block.sparsePairs) sparse->setGlyphIndex(pair.code, pair.glyph);
            registry.addMap(std::move(sparse));
            break;
        }
        default:
            break;
        }
    }
    return answersOf(registry);
}

}  // namespace fontsheet
