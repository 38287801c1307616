#include "metrics/width_block_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/diagnostics.hpp"
#include "common/report_stream.hpp"
#include "common/stream_reading.hpp"

namespace fontsheet {
namespace {

struct StoredWidthEntry {
    std::uint8_t leftOffset;
    std::uint8_t width;
};
static_assert(sizeof(StoredWidthEntry) == 2);

struct WidthSums {
    std::int32_t widths = 0;
    std::int32_t widthsPlusOffsets = 0;
    std::int32_t widthsMinusOffsets = 0;
};

void printEntry(const StoredWidthEntry& entry) {
    printText("(");
    setFieldWidth2();
    printUnsigned(entry.leftOffset);
    printText(", ");
    setFieldWidth2();
    printUnsigned(entry.width);
    printText(") ");
}

void printSums(const WidthSums& sums) {
    printSigned(sums.widths);
    printText(" ");
    printSigned(sums.widthsPlusOffsets);
    printText(" ");
    printSigned(sums.widthsMinusOffsets);
    endLine();
}

// Width blocks may overlap, each reading on over the blocks behind it, and
// every entry is printed: together the blocks of a run print at most one
// entry per byte of the file (twice its size in entry bytes) plus one full
// table of 65536, so that a single block cut short still prints in full.
constexpr std::uint64_t fullTableEntries = 65536;

std::uint32_t entriesAllowed(std::istream& font, std::uint32_t entryCount) {
    const std::uint64_t runLimit = streamExtent(font).size + fullTableEntries;
    const std::uint64_t printed = widthTable.size();
    const std::uint64_t left = runLimit > printed ? runLimit - printed : 0;
    return left < entryCount ? static_cast<std::uint32_t>(left) : entryCount;
}

}  // namespace

void readWidthBlock(std::istream& font) {
    const std::string prefix = "width block at offset " + std::to_string(static_cast<std::int64_t>(font.tellg())) + ": ";
    WidthBlockHeader header{};
    const std::size_t headerRead = readUpTo(font, &header, sizeof header);
    const std::int32_t firstIndex = header.firstIndex.value();
    const std::int32_t lastIndex = header.lastIndex.value();
    const std::uint32_t entryCount = lastIndex >= firstIndex ? static_cast<std::uint32_t>(lastIndex - firstIndex + 1) : 0;
    const std::uint32_t allowed = entriesAllowed(font, entryCount);

    // The entries are read a chunk at a time. When the file runs out the
    // entry keeps its last bytes, so each missing byte repeats the same byte
    // of the entry before.
    StoredWidthEntry entry{0, 0};
    std::uint8_t chunk[8192];
    std::size_t chunkSize = 0;
    std::size_t chunkPosition = 0;
    const std::uint64_t entryBytes = std::uint64_t{allowed} * 2;
    std::uint64_t bytesToRequest = entryBytes;
    std::uint64_t bytesRead = 0;
    const auto nextByte = [&](std::uint8_t& byte) {
        if (chunkPosition == chunkSize && bytesToRequest > 0) {
            const std::size_t wanted = bytesToRequest < sizeof chunk ? static_cast<std::size_t>(bytesToRequest) : sizeof chunk;
            chunkSize = readUpTo(font, chunk, wanted);
            bytesRead += chunkSize;
            chunkPosition = 0;
            bytesToRequest = chunkSize == wanted ? bytesToRequest - wanted : 0;  // a short read ends the file
        }
        if (chunkPosition < chunkSize) byte = chunk[chunkPosition++];
    };

    WidthSums sums;
    std::uint32_t printed = 0;
    for (std::uint32_t i = 0; i < allowed; ++i) {
        nextByte(entry.leftOffset);
        nextByte(entry.width);
        widthTable.append(WidthEntry{entry.leftOffset, entry.width});
        printEntry(entry);
        ++printed;
        if (printed % 6 == 0) endLine();
        if (printed % 36 == 0) endLine();
        sums.widths += entry.width;
        sums.widthsPlusOffsets += entry.width + entry.leftOffset;
        sums.widthsMinusOffsets += entry.width - entry.leftOffset;
    }
    endLine();
    printSums(sums);

    // At most 65536 entries of at most 255 each: the sums times 20 stay
    // within 32 bits.
    sums.widths *= 20;
    sums.widthsPlusOffsets *= 20;
    sums.widthsMinusOffsets *= 20;
    endLine();
    switchToHexadecimal();
    printSums(sums);

    if (headerRead < sizeof header) {
        printDiagnostic(prefix + "the file ends " + std::to_string(headerRead) +
                        " bytes into the 12-byte header; the rest is taken as zero");
    }
    if (bytesRead < entryBytes) {
        printDiagnostic(prefix + "the file ends " + std::to_string(bytesRead) + " bytes into " +
                        std::to_string(entryBytes) + " bytes of entries; each missing byte repeats the entry before");
    }
    if (allowed < entryCount) {
        printDiagnostic(prefix + "the width blocks of this file have printed " + std::to_string(widthTable.size()) +
                        " entries, as many as its size allows; the last " + std::to_string(entryCount - allowed) +
                        " of " + std::to_string(entryCount) + " entries are not read");
    }
}

}  // namespace fontsheet
