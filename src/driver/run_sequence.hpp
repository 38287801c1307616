#pragma once
// The run from the open font to the written outputs, in one place: the
// walk with the outputs' sinks, the notes on what the font lacks, the layout
// check and the exports. The program, the whole-run fuzz target and the tests all run it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>

#include "dds/dds_image_sink.hpp"
#include "export/exports.hpp"

namespace fontsheet {

struct RunRequest {
    // As given on the command line ("-" for standard input); names the font
    // in notes.
    std::string fontName;
    // The DDS image; empty for none (a PNG takes its place).
    std::filesystem::path ddsImage{"out.dds"};
    // The DDS image was named on the command line: a run that writes none
    // fails, so that a script never takes a stale file for this font's.
    bool ddsImageNamed = false;
    // A summary of the font on standard output in place of the report.
    bool summary = false;
    ExportRequest exports;
};

struct RunOutcome {
    DdsImageRecord ddsImage;  // its path empty when none was asked for
    ExportResult exports;
    std::size_t knownBlocks = 0;
    std::uint64_t warnings = 0;  // the layout check's, when asked for
};

// Prints the "reading " line, walks the font, checks its layout when the
// exports ask for it and writes the outputs; with `summary`, the report is
// held back and the summary follows the outputs instead.
RunOutcome runSequence(std::istream& font, const RunRequest& request);

}  // namespace fontsheet
