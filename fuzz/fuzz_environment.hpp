#pragma once
// What every fuzz target needs before its first input: a private working
// directory for "out.dds", and a report and diagnostics that go nowhere.

namespace fontsheet::fuzzing {

// Call once from LLVMFuzzerInitialize. Makes the path arguments absolute
// (libFuzzer reads and writes them after this call), sets the artifact
// prefix to the original directory unless one is given, then moves the
// process into a fresh temporary directory that is removed at exit.
void prepareFuzzingProcess(int* argc, char*** argv);

}  // namespace fontsheet::fuzzing
