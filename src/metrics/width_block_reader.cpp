/*
 * Turns one parsed width block into entries of the font's width table and lines of the report.
 * parseWidthBlock does the reading; a single loop then appends, prints and sums each entry, so
 * table and report hold the same entries in the same order. The sums appear twice, plain and then
 * times 20, and notes on a short or capped block come last.
 */
#include "metrics/width_block_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/diagnostics.hpp"
#include "common/failure.hpp"
#include "common/font_model.hpp"
#include "common/report_stream.hpp"

namespace fontsheet {
namespace {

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

}  // namespace

void readWidthBlock(std::istream& font, FontContents& contents) {
    // The offset is taken before parsing moves the stream on.
    const std::string prefix = "width block at " + offsetText(static_cast<std::uint64_t>(font.tellg())) + ": ";
    const WidthBlockRecord block = parseWidthBlock(font, contents.allowances);

    WidthSums sums;
    std::uint32_t printed = 0;
    for (const StoredWidthEntry& entry : block.entries) {
        contents.widthTable.append(WidthEntry{entry.leftOffset, entry.width});
        printEntry(entry);
        ++printed;
        // A blank line follows each sixth line: entry 36 ends its own line, then adds an empty
        // one.
        if (printed % 6 == 0) endLine();
        if (printed % 36 == 0) endLine();
        sums.widths += entry.width;
        sums.widthsPlusOffsets += entry.width + entry.leftOffset;
        // Offset 5 and width 2 add 2, 7 and -3 to the three sums, so this one can fall below zero.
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

    if (block.headerBytesRead < sizeof(WidthBlockHeader))
        tell(fontNote(prefix + fileEndsInHeader(block.headerBytesRead, sizeof(WidthBlockHeader))));
    // `entries` also holds those the file was too short for, so only the byte counts show that
    // some are missing.
    const std::uint64_t entryBytes = block.entries.size() * sizeof(StoredWidthEntry);
    if (block.entryBytesInFile < entryBytes) {
        tell(fontNote(prefix + "the file ends " + std::to_string(block.entryBytesInFile) + " bytes into " +
                      std::to_string(entryBytes) + " bytes of entries; each missing byte repeats the entry before"));
    }
    const std::uint32_t allowed = static_cast<std::uint32_t>(block.entries.size());
    if (allowed < block.entryCount) {
        // The allowance is counted in bytes over all width blocks, hence the division.
        const std::uint64_t printedInRun = contents.allowances.widthEntries.taken() / sizeof(StoredWidthEntry);
        tell(fontNote(prefix + "the width blocks of this file have printed " + std::to_string(printedInRun) +
                      " entries, as many as its size allows; the last " + std::to_string(block.entryCount - allowed) +
                      " of " + std::to_string(block.entryCount) + " entries are not read"));
    }
}

}  // namespace fontsheet
