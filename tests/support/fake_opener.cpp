/*
 * Writes two shell scripts into a temporary folder and puts that folder first on PATH, so that a
 * search for xdg-open or xdg-mime finds them. The scripts talk back through small files in the
 * folder: the opener creates its marker file after its records, and the waiting methods poll for
 * that marker. The records can then be read, or removed before another run.
 */
#include "support/fake_opener.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fontsheet::testing {

namespace {

void writeScript(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the script is made executable.
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace

FakeOpener::FakeOpener(const FakeDesktopSetup& setup) : savedPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    // A quoted path in the fake's folder, for the scripts' records.
    auto at = [this](const char* name) { return " '" + (directory_ / name).string() + "'\n"; };
    std::string opener = "#!/bin/sh\n";
    opener += "echo \"$# $1\" >" + at("arguments");
    opener += "grep SigIgn /proc/$$/status >" + at("ignored-signals");
    opener += "ps -o sid= -p $$ | tr -d ' ' >" + at("session");
    opener += "echo \"$(readlink /proc/$$/fd/1)\" >" + at("stdout-target");
    opener += "echo \"$(readlink /proc/$$/fd/2)\" >>" + at("stdout-target");
    // Comes after all the records, so its presence means they are complete, and before the output
    // and the sleep, so a waiting test is not held up for 20 seconds.
    opener += "touch" + at("done");
    opener += "for n in 1 2 3 4 5 6 7 8 9 10; do echo \"opener-output $n\"; echo \"opener-error $n\" >&2; done\n";
    opener += "sleep 20\nexit 3\n";
    writeScript(directory_ / "xdg-open", opener);
    std::string query = "#!/bin/sh\n";
    query += "echo \"$*\" >" + at("mime-query");
    // Placed before the failure branch: with both flags set the query sleeps for 30 seconds and
    // then fails.
    if (setup.queryHangs) query += "sleep 30\n";
    if (setup.queryFails) {
        query += "echo 'xdg-mime: no method available' >&2\nexit 1\n";
    } else if (!setup.defaultApplication.empty()) {
        // The name stands between single quotes in the script, so it must not contain one itself.
        query += "echo '" + setup.defaultApplication + "'\n";
    }
    writeScript(directory_ / "xdg-mime", query);
    // The old PATH stays behind the folder because the scripts themselves need grep, ps, tr and
    // sleep.
    setenv("PATH", (directory_.path().string() + ":" + savedPath_).c_str(), 1);
}

FakeOpener::~FakeOpener() {
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

bool FakeOpener::runWithin(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Looked at before the deadline, so even a limit of zero checks once.
        if (std::filesystem::exists(directory_ / "done")) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// When the opener did not run, this takes the full 300 milliseconds.
bool FakeOpener::wasRun() const { return runWithin(std::chrono::milliseconds(300)); }

bool FakeOpener::waitUntilRun() const { return runWithin(std::chrono::seconds(10)); }

std::string FakeOpener::file(const char* name) const {
    // A record that was not written reads as an empty string, since the stream simply fails to
    // open.
    std::ifstream in(directory_ / name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void FakeOpener::forget() const {
    std::error_code ignored;
    for (const char* name : {"arguments", "stdout-target", "ignored-signals", "session", "mime-query", "done"}) {
        // The error code overload keeps a missing record from throwing. Removing the marker
        // matters most: a stale one would end the next wait at once.
        std::filesystem::remove(directory_ / name, ignored);
    }
}

}  // namespace fontsheet::testing
