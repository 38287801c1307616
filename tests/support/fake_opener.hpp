#pragma once
// A fake desktop opener first on PATH for the object's lifetime: it records
// its arguments and where its standard output and standard error went, and
// opens nothing.

#include <string>

#include "support/program_runner.hpp"

namespace fontsheet::testing {

class FakeOpener {
public:
    FakeOpener();
    ~FakeOpener();  // PATH as it was; no graphical session left set
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    bool wasRun() const;
    // "arguments": the count and the first argument; "stdout-target": where
    // its standard output and standard error went, one line each;
    // "ignored-signals": the system's "SigIgn:" line of the opener's status.
    std::string file(const char* name) const;
    void forget() const;  // as if it never ran

private:
    TemporaryDirectory directory_;
    std::string savedPath_;
};

}  // namespace fontsheet::testing
