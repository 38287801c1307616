/*
 * Runs the program inside a mount namespace made by unshare(1). A probe finds out whether that
 * works here, and a separate check tells whether a test may skip when it does not. The runner
 * wraps setup, program and teardown in one shell script for runCommand; it starts
 * FONTSHEET_PROGRAM directly, which is why an emulated program is ruled out beforehand.
 */
#include "support/private_mounts.hpp"

#include <unistd.h>

#include <cstdlib>

namespace fontsheet::testing {

std::string privateMountsUnavailable() {
    // Probed once per process and then remembered. Root alone proves little, as a container may
    // still refuse the mount or the device node.
    static const std::string reason = [] {
        if (programIsEmulated()) return std::string("the emulated program runs no native mounts");
        if (geteuid() != 0) return std::string("private mounts need root");
        const TemporaryDirectory directory;
        const ProgramRun probe = runCommand(
            {"unshare", "-m", "--propagation", "private", "sh", "-c", "mount -t tmpfs tmpfs . && mknod n c 1 3"},
            directory.path());
        if (probe.exitStatus != 0) return "cannot make a private mount namespace: " + probe.standardError;
        return std::string();
    }();
    return reason;
}

bool privateMountsRequired() { return !programIsEmulated() && optionalToolsRequired() && geteuid() == 0; }

ProgramRun runProgramWithPrivateMounts(const std::string& setup, const std::vector<std::string>& arguments,
                                       const std::filesystem::path& workingDirectory, const std::string& teardown,
                                       const ProgramRunOptions& options) {
    // "$@" is the program and its arguments; the setup must succeed first.
    const std::string script = "set -e; " + setup + "\nset +e; \"$@\"; status=$?; " +
                               (teardown.empty() ? std::string() : teardown + "; ") + "exit $status";
    // The "sh" behind the script becomes $0, so "$@" starts at the program and its arguments are
    // not split again.
    std::vector<std::string> command = {"unshare", "-m", "--propagation",  "private", "sh", "-c",
                                        script,    "sh", FONTSHEET_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(std::move(command), workingDirectory, options);
}

}  // namespace fontsheet::testing
