#include "import/map_builder.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "common/font_records.hpp"

namespace fontsheet {
namespace {

// Bytes each choice costs in the file.
constexpr std::uint32_t blockHeaderBytes = sizeof(MapBlockHeader);
constexpr std::uint32_t tableEntryBytes = 2;
constexpr std::uint32_t sparseEntryBytes = 4;
// A block holds at most this many entries (a 16-bit count).
constexpr std::size_t largestEntryCount = 65535;
// Bounds of the search, far above what ordinary fonts' maps need: maps open
// at once, one over another; partial covers kept from one code to the next,
// fewer once many have been kept in all (which bounds the memory the steps
// take and the time); rivals each candidate is compared with.
constexpr std::size_t deepestNesting = 8;
constexpr std::size_t mostCoversPerCode = 64;
constexpr std::size_t mostCoversPerCodeLate = 8;
constexpr std::size_t coversKeptBeforeFewer = std::size_t{1} << 20;
constexpr std::size_t rivalsCompared = 32;

// The search walks the codes in order and keeps, after each code, every way
// worth pursuing of covering the codes so far: the ranged maps still open at
// this code, earliest in the file on top. The top one answers the code (or a
// sparse pair does, asked before every ranged map). A table on top is storing
// entries; once it stops, the rest of its range is its tail, which answers
// glyph 0. A linear map's range starts at the code that shows its glyph 0,
// maybe under maps that answered the codes before it; it is opened when it
// first answers, on top of the maps that answered none of its codes.
//
// Reductions that never cost a byte: a table's entries are never hidden (what
// hides them could be stored there instead), a map no code after this one
// needs is closed, and a table, a tail or a sparse pair starts where it
// first answers.
enum class OpenKind : std::uint8_t { zeros, linear, table };

struct OpenMap {
    OpenKind kind = OpenKind::zeros;
    bool tableFromCodeZero = false;  // such a table cannot store code 65535 too
    std::uint16_t linearStart = 0;  // the code a linear map shows glyph 0 for
    std::int32_t lastAnswered = 0;

    bool sameMap(const OpenMap& other) const {
        return kind == other.kind && tableFromCodeZero == other.tableFromCodeZero && linearStart == other.linearStart;
    }
    bool operator==(const OpenMap& other) const { return sameMap(other) && lastAnswered == other.lastAnswered; }
};

enum class Answer : std::uint8_t { byTop, bySparse, byNewTable, byNewZeros, byNewLinear };

// How one code was covered, from the cover of the codes before it: the table
// on top stops storing, `pops` maps are closed, then the code is answered.
struct Step {
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t previous = none;
    std::uint8_t pops = 0;
    bool tableToTail = false;
    Answer answer = Answer::byTop;
};

struct PartialCover {
    std::array<OpenMap, deepestNesting> open{};
    std::uint8_t depth = 0;
    bool sparseUsed = false;  // the sparse block's header is paid
    std::uint32_t bytes = 0;
    std::uint32_t stepIndex = Step::none;  // how the last code was covered, once kept
    Step step;  // how the last code is covered, while a candidate

    OpenMap& top() { return open[depth - 1]; }
    const OpenMap& top() const { return open[depth - 1]; }
    void push(const OpenMap& map) { open[depth++] = map; }
    void removeAt(std::size_t position) {
        std::copy(open.begin() + static_cast<std::ptrdiff_t>(position) + 1, open.begin() + depth,
                  open.begin() + static_cast<std::ptrdiff_t>(position));
        --depth;
    }
    std::int64_t lastsSum() const {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < depth; ++i) sum += open[i].lastAnswered;
        return sum;
    }
    bool sameMaps(const PartialCover& other) const {
        return depth == other.depth && std::equal(open.begin(), open.begin() + depth, other.open.begin(),
                                                  [](const OpenMap& a, const OpenMap& b) { return a.sameMap(b); });
    }
    bool sameState(const PartialCover& other) const {
        return depth == other.depth && sparseUsed == other.sparseUsed &&
               std::equal(open.begin(), open.begin() + depth, other.open.begin());
    }
};

// Orders the states of one set so that equal states are neighbours.
bool stateBefore(const PartialCover& a, const PartialCover& b) {
    if (a.depth != b.depth) return a.depth < b.depth;
    if (a.sparseUsed != b.sparseUsed) return a.sparseUsed < b.sparseUsed;
    for (std::size_t i = 0; i < a.depth; ++i) {
        const OpenMap& x = a.open[i];
        const OpenMap& y = b.open[i];
        if (x.kind != y.kind) return x.kind < y.kind;
        if (x.tableFromCodeZero != y.tableFromCodeZero) return x.tableFromCodeZero < y.tableFromCodeZero;
        if (x.linearStart != y.linearStart) return x.linearStart < y.linearStart;
        if (x.lastAnswered != y.lastAnswered) return x.lastAnswered < y.lastAnswered;
    }
    return a.bytes < b.bytes;
}

// What the codes after the current one, up to the end of its run of answered
// codes, still need from open maps.
class RunFutures {
public:
    explicit RunFutures(const CodeAnswers& answers) : answers_(answers), onDiagonal_(characterCodeCount, 0) {}

    // When the last code a map answered is compared with the start of a
    // linear map that may open over it, only starts that codes to come lie
    // on count: a last answer stands for the greatest such start at or below
    // it (-1 for none), so that covers differing only where no linear map can
    // ever open are one.
    std::int32_t effectiveLast(std::int32_t last) const {
        if (last < 0) return -1;
        auto word = static_cast<std::size_t>(last) / 64;
        std::uint64_t bits = liveWords_[word] & (~std::uint64_t{0} >> (63 - static_cast<std::size_t>(last) % 64));
        while (bits == 0) {
            if (word == 0) return -1;
            --word;
            bits = liveWords_[word];
        }
        return static_cast<std::int32_t>(word * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits)));
    }

    // The line of a linear map that would answer the code, if one may.
    static std::int32_t diagonalOf(std::uint32_t code, std::int32_t glyph) {
        return static_cast<std::int32_t>(code) - glyph;
    }

    void startRun(std::uint32_t first, std::uint32_t last) {
        runFirst_ = first;
        zeros_ = 0;
        for (std::uint32_t code = first; code <= last; ++code) {
            if (answers_[code] == 0) ++zeros_;
            const std::int32_t diagonal = diagonalOf(code, answers_[code]);
            if (diagonal >= static_cast<std::int32_t>(first)) {
                ++onDiagonal_[static_cast<std::size_t>(diagonal)];
                liveWords_[static_cast<std::size_t>(diagonal) / 64] |= std::uint64_t{1} << (diagonal % 64);
            }
        }
    }
    // The code is covered now: it no longer counts as needed later.
    void pass(std::uint32_t code) {
        if (answers_[code] == 0) --zeros_;
        const std::int32_t diagonal = diagonalOf(code, answers_[code]);
        if (diagonal >= static_cast<std::int32_t>(runFirst_) && --onDiagonal_[static_cast<std::size_t>(diagonal)] == 0)
            liveWords_[static_cast<std::size_t>(diagonal) / 64] &= ~(std::uint64_t{1} << (diagonal % 64));
    }
    std::uint32_t runFirst() const { return runFirst_; }
    std::uint32_t laterOnDiagonal(std::uint16_t start) const { return onDiagonal_[start]; }
    bool needsLater(const OpenMap& map) const {
        switch (map.kind) {
        case OpenKind::zeros:
            return zeros_ > 0;
        case OpenKind::linear:
            return onDiagonal_[map.linearStart] > 0;
        case OpenKind::table:
            return true;
        }
        return false;
    }
    // Closes what no later code needs (a table on top may still store), and
    // glyph 0 right over glyph 0: the one under answers the same codes.
    template <typename OnClose>
    void closeUnneeded(PartialCover& cover, OnClose onClose) const {
        for (std::size_t i = cover.depth; i-- > 0;) {
            const bool storingTable = i + 1 == cover.depth && cover.open[i].kind == OpenKind::table;
            const bool overZeros =
                i > 0 && cover.open[i].kind == OpenKind::zeros && cover.open[i - 1].kind == OpenKind::zeros;
            if (overZeros || (!storingTable && !needsLater(cover.open[i]))) {
                onClose(i);
                cover.removeAt(i);
            }
        }
    }

private:
    const CodeAnswers& answers_;
    std::vector<std::uint32_t> onDiagonal_;  // by linear start: codes after the current one on its line
    std::array<std::uint64_t, characterCodeCount / 64> liveWords_{};  // starts with codes to come
    std::uint32_t zeros_ = 0;  // codes after the current one answered glyph 0
    std::uint32_t runFirst_ = 0;
};

template <typename Visit>
void forEachRun(const CodeAnswers& answers, Visit visit) {
    for (std::uint32_t code = 0; code < characterCodeCount;) {
        if (answers[code] == noGlyph) {
            ++code;
            continue;
        }
        std::uint32_t last = code;
        while (last + 1 < characterCodeCount && answers[last + 1] != noGlyph) ++last;
        visit(code, last);
        code = last + 1;
    }
}

class CoverSearch {
public:
    explicit CoverSearch(const CodeAnswers& answers) : answers_(answers), futures_(answers) {}

    std::vector<PlannedMapBlock> run() {
        std::vector<PartialCover> covers(1);
        forEachRun(answers_, [&](std::uint32_t first, std::uint32_t last) {
            futures_.startRun(first, last);
            for (std::uint32_t code = first; code <= last; ++code) {
                futures_.pass(code);
                candidates_.clear();
                for (const PartialCover& cover : covers) extend(cover, code);
                covers = selectWorthPursuing(true);
            }
            // The run ends: every map is closed.
            for (PartialCover& cover : covers) cover.depth = 0;
            candidates_ = std::move(covers);
            covers = selectWorthPursuing(false);
        });
        const auto best = std::min_element(covers.begin(), covers.end(),
                                           [](const auto& a, const auto& b) { return a.bytes < b.bytes; });
        return blocksOf(best->stepIndex);
    }

    bool searchedAll() const { return searchedAll_; }

private:
    void addCandidate(PartialCover cover, const Step& step) {
        cover.step = step;
        futures_.closeUnneeded(cover, [](std::size_t) {});
        for (std::size_t i = 0; i < cover.depth; ++i)
            cover.open[i].lastAnswered = futures_.effectiveLast(cover.open[i].lastAnswered);
        candidates_.push_back(cover);
    }

    // Closes maps from the top until one more fits.
    static std::uint8_t makeRoom(PartialCover& cover) {
        std::uint8_t pops = 0;
        while (cover.depth >= deepestNesting) {
            --cover.depth;
            ++pops;
        }
        return pops;
    }

    void extend(const PartialCover& cover, std::uint32_t code) {
        const std::int32_t glyph = answers_[code];
        const std::int32_t diagonal = RunFutures::diagonalOf(code, glyph);
        const std::uint32_t from = cover.stepIndex;
        const bool tableOnTop = cover.depth > 0 && cover.top().kind == OpenKind::table;

        if (tableOnTop && !(cover.top().tableFromCodeZero && code == characterCodeCount - 1)) {
            PartialCover next = cover;
            next.top().lastAnswered = static_cast<std::int32_t>(code);
            next.bytes += tableEntryBytes;
            addCandidate(next, Step{from, 0, false, Answer::byTop});
        }

        PartialCover stopped = cover;  // the table on top, if any, goes on as its tail
        if (tableOnTop) stopped.top() = OpenMap{OpenKind::zeros, false, 0, stopped.top().lastAnswered};

        {
            PartialCover next = stopped;
            next.bytes += sparseEntryBytes + (next.sparseUsed ? 0 : blockHeaderBytes);
            next.sparseUsed = true;
            addCandidate(next, Step{from, 0, tableOnTop, Answer::bySparse});
        }
        {
            PartialCover next = stopped;
            const std::uint8_t pops = makeRoom(next);
            next.push(OpenMap{OpenKind::table, code == 0, 0, static_cast<std::int32_t>(code)});
            next.bytes += blockHeaderBytes + tableEntryBytes;
            addCandidate(next, Step{from, pops, tableOnTop, Answer::byNewTable});
        }
        if (glyph == 0 && !(stopped.depth > 0 && stopped.top().kind == OpenKind::zeros)) {
            PartialCover next = stopped;
            const std::uint8_t pops = makeRoom(next);
            next.push(OpenMap{OpenKind::zeros, false, 0, static_cast<std::int32_t>(code)});
            next.bytes += blockHeaderBytes;
            addCandidate(next, Step{from, pops, tableOnTop, Answer::byNewZeros});
        }
        // An open map under the top ones answers, once those above it close.
        for (std::size_t pops = 0; pops < stopped.depth; ++pops) {
            const OpenMap& map = stopped.open[stopped.depth - 1 - pops];
            const bool answers = (map.kind == OpenKind::zeros && glyph == 0) ||
                                 (map.kind == OpenKind::linear && map.linearStart == diagonal);
            if (!answers) continue;
            PartialCover next = stopped;
            next.depth = static_cast<std::uint8_t>(next.depth - pops);
            next.top().lastAnswered = static_cast<std::int32_t>(code);
            addCandidate(next, Step{from, static_cast<std::uint8_t>(pops), tableOnTop, Answer::byTop});
        }
        // A new linear map, on top of the open maps that answered none of
        // the codes of its range.
        const bool lineUsedLater = diagonal >= 0 && futures_.laterOnDiagonal(static_cast<std::uint16_t>(diagonal)) > 0;
        if (diagonal >= static_cast<std::int32_t>(futures_.runFirst()) && (glyph != 0 || lineUsedLater)) {
            PartialCover next = stopped;
            std::uint8_t pops = 0;
            while (next.depth > 0 && next.top().lastAnswered >= diagonal) {
                --next.depth;
                ++pops;
            }
            pops = static_cast<std::uint8_t>(pops + makeRoom(next));
            next.push(OpenMap{OpenKind::linear, false, static_cast<std::uint16_t>(diagonal),
                              static_cast<std::int32_t>(code)});
            next.bytes += blockHeaderBytes;
            addCandidate(next, Step{from, pops, tableOnTop, Answer::byNewLinear});
        }
    }

    // Keeps the candidates no other one matches for fewer or equal bytes.
    std::vector<PartialCover> selectWorthPursuing(bool recordSteps) {
        std::sort(candidates_.begin(), candidates_.end(), stateBefore);
        candidates_.erase(std::unique(candidates_.begin(), candidates_.end(),
                                      [](const PartialCover& a, const PartialCover& b) { return a.sameState(b); }),
                          candidates_.end());
        std::sort(candidates_.begin(), candidates_.end(), [](const PartialCover& a, const PartialCover& b) {
            if (a.bytes != b.bytes) return a.bytes < b.bytes;
            if (a.lastsSum() != b.lastsSum()) return a.lastsSum() < b.lastsSum();
            if (a.sparseUsed != b.sparseUsed) return a.sparseUsed > b.sparseUsed;
            return stateBefore(a, b);
        });
        std::vector<PartialCover> kept;
        for (const PartialCover& candidate : candidates_) {
            if (isOutdone(candidate, kept)) continue;
            const std::size_t allowed =
                steps_.size() < coversKeptBeforeFewer ? mostCoversPerCode : mostCoversPerCodeLate;
            if (kept.size() == allowed) {
                searchedAll_ = false;
                break;
            }
            kept.push_back(candidate);
            if (recordSteps) {
                steps_.push_back(candidate.step);
                kept.back().stepIndex = static_cast<std::uint32_t>(steps_.size() - 1);
            }
        }
        return kept;
    }

    // Bytes that make up for a map the rival lacks, or holds with a later
    // last answer, in the codes to come: glyph 0 by a new tail where the map
    // would next answer, a table's entries by a new table, a linear map's
    // codes by sparse pairs (whose header `sparseHeaderToPay` tells).
    std::uint32_t makeUpFor(const OpenMap& map, bool& sparseHeaderToPay) const {
        if (map.kind != OpenKind::linear) return blockHeaderBytes;
        sparseHeaderToPay = true;
        return sparseEntryBytes * futures_.laterOnDiagonal(map.linearStart);
    }

    // Whether `rival` can do all that `candidate` can in the codes to come for
    // no more bytes in all. A rival with more maps open closes them when they
    // are in the way; the maps it lacks are made up for.
    bool outdoes(const PartialCover& rival, const PartialCover& candidate) const {
        std::uint64_t extra = 0;
        bool sparseHeaderToPay = candidate.sparseUsed;
        std::size_t j = 0;
        for (std::size_t i = 0; i < candidate.depth; ++i) {
            const OpenMap& mine = candidate.open[i];
            std::size_t match = j;
            while (match < rival.depth && !rival.open[match].sameMap(mine)) ++match;
            if (match == rival.depth || rival.open[match].lastAnswered > mine.lastAnswered)
                extra += makeUpFor(mine, sparseHeaderToPay);
            if (match < rival.depth) j = match + 1;
        }
        if (sparseHeaderToPay && !rival.sparseUsed) extra += blockHeaderBytes;
        return rival.bytes + extra <= candidate.bytes;
    }

    bool isOutdone(const PartialCover& candidate, const std::vector<PartialCover>& kept) const {
        // The cheapest rivals come first.
        const auto end = kept.begin() + static_cast<std::ptrdiff_t>(std::min(kept.size(), rivalsCompared));
        return std::any_of(kept.begin(), end, [&](const PartialCover& rival) { return outdoes(rival, candidate); });
    }

    // Replays the chosen steps, building the blocks and the order they must
    // stand in.
    std::vector<PlannedMapBlock> blocksOf(std::uint32_t lastStep) const;

    const CodeAnswers& answers_;
    RunFutures futures_;
    std::vector<PartialCover> candidates_;
    std::vector<Step> steps_;
    bool searchedAll_ = true;
};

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

std::vector<PlannedMapBlock> CoverSearch::blocksOf(std::uint32_t lastStep) const {
    std::vector<Step> chosen;
    for (std::uint32_t index = lastStep; index != Step::none; index = steps_[index].previous)
        chosen.push_back(steps_[index]);
    std::reverse(chosen.begin(), chosen.end());

    struct RangedBlock {
        OpenKind kind;
        std::uint32_t first;
        std::uint32_t last;
        std::vector<std::uint16_t> stored;
    };
    constexpr std::int32_t bySparsePair = -1;
    std::vector<RangedBlock> ranged;
    std::vector<SparseMapPair> pairs;
    std::vector<std::int32_t> answeredBy(characterCodeCount, bySparsePair);
    RunFutures futures(answers_);
    std::size_t stepAt = 0;
    forEachRun(answers_, [&](std::uint32_t first, std::uint32_t last) {
        futures.startRun(first, last);
        PartialCover open;
        std::array<std::size_t, deepestNesting> blockOf{};
        auto close = [&](std::size_t position, std::uint32_t lastCode) {
            ranged[blockOf[position]].last = lastCode;
            std::copy(blockOf.begin() + static_cast<std::ptrdiff_t>(position) + 1, blockOf.begin() + open.depth,
                      blockOf.begin() + static_cast<std::ptrdiff_t>(position));
        };
        auto openNew = [&](OpenKind kind, std::uint32_t firstCode, std::uint32_t code, std::uint16_t linearStart) {
            blockOf[open.depth] = ranged.size();
            ranged.push_back(RangedBlock{kind, firstCode, code, {}});
            open.push(
                OpenMap{kind, kind == OpenKind::table && code == 0, linearStart, static_cast<std::int32_t>(code)});
        };
        for (std::uint32_t code = first; code <= last; ++code) {
            futures.pass(code);
            const Step& step = chosen.at(stepAt++);
            const auto glyph = static_cast<std::uint16_t>(answers_[code]);
            if (step.tableToTail) open.top() = OpenMap{OpenKind::zeros, false, 0, open.top().lastAnswered};
            for (std::uint8_t pop = 0; pop < step.pops; ++pop) {
                close(open.depth - 1u, code - 1);
                --open.depth;
            }
            switch (step.answer) {
            case Answer::byTop:
                open.top().lastAnswered = static_cast<std::int32_t>(code);
                if (open.top().kind == OpenKind::table) ranged[blockOf[open.depth - 1u]].stored.push_back(glyph);
                break;
            case Answer::bySparse:
                pairs.push_back({static_cast<std::uint16_t>(code), glyph});
                break;
            case Answer::byNewTable:
                openNew(OpenKind::table, code, code, 0);
                ranged.back().stored.push_back(glyph);
                break;
            case Answer::byNewZeros:
                openNew(OpenKind::zeros, code, code, 0);
                break;
            case Answer::byNewLinear: {
                const auto start = static_cast<std::uint16_t>(code - glyph);
                openNew(OpenKind::linear, start, code, start);
                break;
            }
            }
            if (step.answer != Answer::bySparse) answeredBy[code] = static_cast<std::int32_t>(blockOf[open.depth - 1u]);
            futures.closeUnneeded(open, [&](std::size_t position) { close(position, code); });
        }
        while (open.depth > 0) {
            close(open.depth - 1u, last);
            --open.depth;
        }
    });

    // A block answering a code in another's range stands before it in the file.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> before;
    for (std::uint32_t index = 0; index < ranged.size(); ++index) {
        for (std::uint32_t code = ranged[index].first; code <= ranged[index].last; ++code) {
            const std::int32_t answerer = answeredBy[code];
            if (answerer != bySparsePair && static_cast<std::uint32_t>(answerer) != index &&
                (before.empty() || before.back() != std::pair{static_cast<std::uint32_t>(answerer), index}))
                before.emplace_back(static_cast<std::uint32_t>(answerer), index);
        }
    }
    std::sort(before.begin(), before.end());
    before.erase(std::unique(before.begin(), before.end()), before.end());
    std::vector<std::uint32_t> waitingFor(ranged.size(), 0);
    for (const auto& [first, second] : before) ++waitingFor[second];
    std::vector<std::uint32_t> ready;  // a min-heap of block numbers
    for (std::uint32_t index = 0; index < ranged.size(); ++index)
        if (waitingFor[index] == 0) ready.push_back(index);
    std::make_heap(ready.begin(), ready.end(), std::greater<>());

    std::vector<PlannedMapBlock> blocks = sparseBlocksOf(std::move(pairs));
    while (!ready.empty()) {
        std::pop_heap(ready.begin(), ready.end(), std::greater<>());
        const std::uint32_t index = ready.back();
        ready.pop_back();
        const RangedBlock& block = ranged[index];
        PlannedMapBlock planned{block.kind == OpenKind::linear ? linearMapMethod : tableMapMethod,
                                static_cast<std::uint16_t>(block.first),
                                static_cast<std::uint16_t>(block.last),
                                block.stored,
                                {}};
        // Positions past the entries answer 0.
        while (!planned.tableGlyphs.empty() && planned.tableGlyphs.back() == 0) planned.tableGlyphs.pop_back();
        blocks.push_back(std::move(planned));
        const auto firstAfter = std::lower_bound(before.begin(), before.end(), std::pair{index, 0u});
        for (auto edge = firstAfter; edge != before.end() && edge->first == index; ++edge) {
            if (--waitingFor[edge->second] == 0) {
                ready.push_back(edge->second);
                std::push_heap(ready.begin(), ready.end(), std::greater<>());
            }
        }
    }
    return blocks;
}

}  // namespace

CodeAnswers answersOf(const CodeMapRegistry& registry) {
    CodeAnswers answers;
    for (std::uint32_t code = 0; code < characterCodeCount; ++code)
        answers[code] = registry.findGlyphIndex(static_cast<std::uint16_t>(code));
    return answers;
}

std::vector<PlannedMapBlock> planMapBlocks(const CodeAnswers& answers, bool* searchedAll) {
    CoverSearch search(answers);
    std::vector<PlannedMapBlock> blocks = search.run();
    if (searchedAll != nullptr) *searchedAll = search.searchedAll();
    return blocks;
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
