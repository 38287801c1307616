#pragma once
// Everything one run keeps besides the three process-wide containers (the
// width table, the glyph layout, the code-map registry): what the blocks
// took of their allowances, whether the run failed, which file is the font
// being read. Reset as a whole, so that one process can make several runs
// (tests, fuzzing) each as if it were the first.

#include <filesystem>

#include "common/font_model.hpp"
#include "files/file_identity.hpp"

namespace fontsheet {

struct RunContext {
    ReadAllowances allowances;
    bool runFailed = false;
    FileIdentity protectedFont;  // the font being read, which no output may replace
    // Tests turn the decoders' wide vector code off to check the other.
    bool wideLanesWanted = true;
};

// The run in progress; inline so that the decoders' checks cost nothing.
inline RunContext currentRun;
inline RunContext& runContext() { return currentRun; }
inline void resetRunContext() { currentRun = RunContext{}; }

}  // namespace fontsheet
