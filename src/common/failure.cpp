/*
 * Routes each told failure by its kind: a note on the font goes to the held notes that the run
 * context points to, or to standard error when there are none, while a failure of the run is
 * printed at once and sets the flag that anyRunFailure reads.
 */
#include "common/failure.hpp"

#include <cstring>

#include "common/diagnostics.hpp"
#include "common/run_context.hpp"

namespace fontsheet {

namespace {
constexpr std::size_t largestHeldNoteBytes = std::size_t{1} << 20;
}  // namespace

void HeldFontNotes::release() {
    for (const std::string& note : notes) printDiagnostic(note);
    if (notesLeftOut > 0) printDiagnostic(std::to_string(notesLeftOut) + " further notes on the font left out");
    *this = HeldFontNotes{};
}

// Keeps the hold that was in place, so holds can nest; they must end in reverse order for the
// destructor to put the right one back.
FontNoteHold::FontNoteHold(HeldFontNotes& held) : outer_(runContext().heldNotes) { runContext().heldNotes = &held; }
FontNoteHold::~FontNoteHold() { runContext().heldNotes = outer_; }

void tell(const Failure& failure) {
    if (!failure.failsRun && runContext().heldNotes != nullptr) {
        HeldFontNotes& held = *runContext().heldNotes;
        // A note too long for the room left is only counted; a shorter one told later may still be
        // kept.
        if (held.bytesHeld + failure.message.size() > largestHeldNoteBytes) {
            ++held.notesLeftOut;
        } else {
            held.bytesHeld += failure.message.size();
            held.notes.push_back(failure.message);
        }
        return;
    }
    printDiagnostic(failure.message);
    if (failure.failsRun) runContext().runFailed = true;
}

bool anyRunFailure() { return runContext().runFailed; }

std::string systemReason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

std::string fileEndsInHeader(std::size_t bytesRead, std::size_t headerSize) {
    return "the file ends " + std::to_string(bytesRead) + " bytes into the " + std::to_string(headerSize) +
           "-byte header; the rest is taken as zero";
}

}  // namespace fontsheet
