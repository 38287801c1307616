#pragma once
// Everything one run keeps besides the font it reads (FontContents, a value
// of each walk): whether the run failed, which file is the font being read,
// how the report prints numbers and whether it was delivered, what the
// standard streams were when the run began, where notes on the font are
// held. Reset as a whole, so that one process can make several runs (tests,
// fuzzing) each as if it were the first.

#include <filesystem>

#include "files/file_identity.hpp"

namespace fontsheet {

struct HeldFontNotes;

enum class NumberBase { decimal, hexadecimal };

// The report's one persistent integer base, the field width of two that
// applies to the next number only, and the first failed write.
struct ReportSettings {
    NumberBase base = NumberBase::decimal;
    bool padNextToTwo = false;
    int firstError = 0;  // errno of the first write that failed, 0 while none did
};

// What the standard streams were when the run began.
struct StandardStreamFacts {
    bool outputWasClosed = false;
    bool inputWasClosed = false;
    // The report and the diagnostics go where no one sees them together.
    bool diagnosticsApart = false;
};

struct RunContext {
    bool runFailed = false;
    FileIdentity protectedFont;  // the font being read, which no output may replace
    ReportSettings report;
    StandardStreamFacts streams;
    // Where notes on the font go instead of standard error; nullptr: told at once.
    HeldFontNotes* heldNotes = nullptr;
    // Tests turn the decoders' wide vector code off to check the other.
    bool wideLanesWanted = true;
};

// The run in progress; inline so that the decoders' checks cost nothing.
inline RunContext currentRun;
inline RunContext& runContext() { return currentRun; }
// Back to the start of a run: the run context as new, the report's output
// as it is. A normal run never needs it.
inline void resetRunState() { currentRun = RunContext{}; }

}  // namespace fontsheet
