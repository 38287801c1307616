#pragma once
// The one way a failure travels: a Failure value, told once through tell(),
// which prints it as a diagnostic and, for a failure of the run (an output
// that could not be written, a report that could not be delivered), has the
// run end with status 1. A note on what the font held never changes the
// status.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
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

// A value, or the Failure that kept it from being made: what a function
// answers when it makes something and may have to say why it could not (a
// refusal is a Failure too). The one such type for every subsystem, the
// import included; work that makes nothing answers a MaybeFailure.
template <typename Value>
class [[nodiscard]] Expected {
public:
    Expected(Value value) : content_(std::in_place_index<0>, std::move(value)) {}
    Expected(Failure failure) : content_(std::in_place_index<1>, std::move(failure)) {}

    bool hasValue() const { return content_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Only when there is a value.
    Value& operator*() { return std::get<0>(content_); }
    const Value& operator*() const { return std::get<0>(content_); }
    Value* operator->() { return &std::get<0>(content_); }
    const Value* operator->() const { return &std::get<0>(content_); }

    // Only when there is none.
    Failure& failure() { return std::get<1>(content_); }
    const Failure& failure() const { return std::get<1>(content_); }
    // Nothing when there is a value, else the failure.
    MaybeFailure maybeFailure() const { return hasValue() ? MaybeFailure{} : MaybeFailure{failure()}; }

private:
    std::variant<Value, Failure> content_;
};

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
