#pragma once
// The one way a failure travels: a Failure value, told once through tell(),
// which prints it as a diagnostic and, for a failure of the run (an output
// that could not be written, a report that could not be delivered), has the
// run end with status 1. A note on what the font held never changes the
// status.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace fontsheet {

struct Failure {
    std::string message;
    bool failsRun = true;
};

// Nothing when the work succeeded.
using MaybeFailure = std::optional<Failure>;

inline Failure runFailure(std::string message) { return {std::move(message), true}; }
inline Failure fontNote(std::string message) { return {std::move(message), false}; }

void tell(const Failure& failure);
// Notes on the font kept instead of printed, for a walk whose notes a later
// walk of the same content tells again. Past a megabyte of notes only their
// number is kept.
struct HeldFontNotes {
    std::vector<std::string> notes;
    std::size_t bytesHeld = 0;
    std::size_t notesLeftOut = 0;
    // Prints the notes kept, in the order they were told, and forgets them.
    void release();
};

// While one lives, the notes on the font go to `held`; failures of the run
// are still told at once.
class FontNoteHold {
public:
    explicit FontNoteHold(HeldFontNotes& held);
    ~FontNoteHold();
    FontNoteHold(const FontNoteHold&) = delete;
    FontNoteHold& operator=(const FontNoteHold&) = delete;

private:
    HeldFontNotes* outer_;
};

// Whether a failure of the run was told since the run began.
bool anyRunFailure();

// The system's text for an error number ("No space left on device"); a
// number of 0 is "unknown error".
std::string systemReason(int error);

// "the file ends N bytes into the S-byte header; the rest is taken as zero"
std::string fileEndsInHeader(std::size_t bytesRead, std::size_t headerSize);

}  // namespace fontsheet
