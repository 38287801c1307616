#pragma once
// A fake desktop first on PATH for the object's lifetime: an opener
// (xdg-open) that records its arguments, its session and where its standard
// streams went, then prints a screenful, keeps running for a while and fails,
// as a desktop without a handler does; and a type query (xdg-mime) that
// records its arguments and answers as set up.

#include <chrono>
#include <string>

#include "support/program_runner.hpp"

namespace fontsheet::testing {

struct FakeDesktopSetup {
    std::string defaultApplication = "viewer.desktop";  // xdg-mime's answer; "" for none
    bool queryHangs = false;  // xdg-mime never answers
    bool queryFails = false;  // xdg-mime complains and exits 1
};

class FakeOpener {
public:
    explicit FakeOpener(const FakeDesktopSetup& setup = {});
    ~FakeOpener();  // PATH as it was; no graphical session left set
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // Whether the opener has recorded everything, looking for a short while;
    // for checking that it did not run.
    bool wasRun() const;
    // Waits up to ten seconds for the opener to have recorded everything.
    bool waitUntilRun() const;
    // "arguments": the count and the first argument; "stdout-target": where
    // its standard output and standard error went, one line each;
    // "ignored-signals": the system's "SigIgn:" line of the opener's status;
    // "session": its session id; "mime-query": xdg-mime's arguments.
    std::string file(const char* name) const;
    void forget() const;  // as if it never ran

private:
    bool runWithin(std::chrono::milliseconds limit) const;

    TemporaryDirectory directory_;
    std::string savedPath_;
};

}  // namespace fontsheet::testing
