#pragma once
// Everything one run keeps besides the three process-wide containers (the
// width table, the glyph layout, the code-map registry): what the blocks
// took of their allowances, whether the run failed, which file is the font
// being read. Reset as a whole, so that one process can make several runs
// (tests, fuzzing) each as if it were the first.

#include <filesystem>

#include "common/font_model.hpp"

#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace fontsheet {

// The font being read, which no output may replace.
struct ProtectedFile {
#if defined(_WIN32)
    std::filesystem::path path;  // absolute and normal; empty for none
#else
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
#endif
};

struct RunContext {
    ReadAllowances allowances;
    bool runFailed = false;
    ProtectedFile protectedFont;
    // Tests turn the decoders' wide vector code off to check the other.
    bool wideLanesWanted = true;
};

// The run in progress; inline so that the decoders' checks cost nothing.
inline RunContext currentRun;
inline RunContext& runContext() { return currentRun; }
inline void resetRunContext() { currentRun = RunContext{}; }

}  // namespace fontsheet
