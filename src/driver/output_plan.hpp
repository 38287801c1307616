#pragma once
// Every file a run will write, known before anything is written, so that two
// outputs naming one file (or an output naming standard output, which holds
// the report) are found as a usage error instead of one replacing the other.
// An output added to the program adds its files to plannedOutputs; the check
// takes them as they come.

#include <filesystem>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "driver/command_line.hpp"

namespace fontsheet {

struct PlannedOutput {
    std::string option;  // the option that asks for it ("-o"); empty for the default image
    std::filesystem::path path;  // as the run will name it
    // What the file is a part of, for the message ("a page of the bitmap
    // font"); empty for an option's own file.
    std::string partOf = {};
    bool readOnly = false;  // read by the run (the import's files), never written
};

// The image of the glyph sheets this run writes: the -o file; "out.dds" for a
// run that asks for nothing besides the report and the image (no other output
// file, no --check, no --info); empty for none. The viewer and the key wait belong to
// this image: a run without one has neither.
std::filesystem::path sheetImageOf(const RunOptions& options);

// The image (sheetImageOf), the bitmap font's descriptor and every page it
// may reference (NAME_0.png up to the most pages written), the layout
// picture, the layout page, the new font, and the import's source with every
// page it names, which no output may replace.
std::vector<PlannedOutput> plannedOutputs(const RunOptions& options);

// The first clash among `outputs`, worded for the user; nothing when there is
// none. Two outputs clash when they are the same file: for files that exist,
// the same device and inode (links followed); otherwise the same normalised
// absolute path. An output that is standard output clashes with the report.
// The null device keeps nothing and clashes with nothing.
MaybeFailure findOutputClash(const std::vector<PlannedOutput>& outputs);

}  // namespace fontsheet
