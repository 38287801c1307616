#include "support/fake_opener.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fontsheet::testing {

namespace {

void writeScript(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace

FakeOpener::FakeOpener(const FakeDesktopSetup& setup) : savedPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    const std::string folder = "'" + directory_.path().string() + "/";
    writeScript(directory_ / "xdg-open",
                "#!/bin/sh\n"
                "echo \"$# $1\" > " + folder + "arguments'\n"
                "grep SigIgn /proc/$$/status > " + folder + "ignored-signals'\n"
                "ps -o sid= -p $$ | tr -d ' ' > " + folder + "session'\n"
                "echo \"$(readlink /proc/$$/fd/1)\" > " + folder + "stdout-target'\n"
                "echo \"$(readlink /proc/$$/fd/2)\" >> " + folder + "stdout-target'\n"
                "touch " + folder + "done'\n"
                "for n in 1 2 3 4 5 6 7 8 9 10; do echo \"opener-output $n\"; echo \"opener-error $n\" >&2; done\n"
                "sleep 20\n"
                "exit 3\n");
    std::string query = "#!/bin/sh\necho \"$*\" > " + folder + "mime-query'\n";
    if (setup.queryHangs) query += "sleep 30\n";
    if (setup.queryFails) {
        query += "echo 'xdg-mime: no method available' >&2\nexit 1\n";
    } else if (!setup.defaultApplication.empty()) {
        query += "echo '" + setup.defaultApplication + "'\n";
    }
    writeScript(directory_ / "xdg-mime", query);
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
        if (std::filesystem::exists(directory_ / "done")) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool FakeOpener::wasRun() const { return runWithin(std::chrono::milliseconds(300)); }

bool FakeOpener::waitUntilRun() const { return runWithin(std::chrono::seconds(10)); }

std::string FakeOpener::file(const char* name) const {
    std::ifstream in(directory_ / name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void FakeOpener::forget() const {
    std::error_code ignored;
    for (const char* name : {"arguments", "stdout-target", "ignored-signals", "session", "mime-query", "done"}) {
        std::filesystem::remove(directory_ / name, ignored);
    }
}

}  // namespace fontsheet::testing
