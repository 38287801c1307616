#include "support/fake_opener.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fontsheet::testing {

FakeOpener::FakeOpener() : savedPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    const auto script = directory_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                             "echo opener-output\n"
                             "echo \"$# $1\" > '"
                          << (directory_ / "arguments").string()
                          << "'\n"
                             "grep SigIgn /proc/$$/status > '"
                          << (directory_ / "ignored-signals").string()
                          << "'\n"
                             "out=$(readlink /proc/$$/fd/1)\n"
                             "err=$(readlink /proc/$$/fd/2)\n"
                             "echo \"$out\" > '"
                          << (directory_ / "stdout-target").string()
                          << "'\n"
                             "echo \"$err\" >> '"
                          << (directory_ / "stdout-target").string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("PATH", (directory_.path().string() + ":" + savedPath_).c_str(), 1);
}

FakeOpener::~FakeOpener() {
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

bool FakeOpener::wasRun() const { return std::filesystem::exists(directory_ / "arguments"); }

std::string FakeOpener::file(const char* name) const {
    std::ifstream in(directory_ / name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void FakeOpener::forget() const {
    std::error_code ignored;
    std::filesystem::remove(directory_ / "arguments", ignored);
    std::filesystem::remove(directory_ / "stdout-target", ignored);
    std::filesystem::remove(directory_ / "ignored-signals", ignored);
}

}  // namespace fontsheet::testing
