#include "driver/standard_streams.hpp"

#include <cerrno>
#include <string>

#include "common/diagnostics.hpp"
#include "common/failure.hpp"
#include "common/report_stream.hpp"
#include "files/file_identity.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fontsheet {
namespace {

#if !defined(_WIN32)
// Two different files, or either the null device: the report and the
// diagnostics can never be seen interleaved. A terminal, a pipe or one file
// for both keeps them in order.
bool streamsNeverMeet() {
    const FileIdentity output = identityOfDescriptor(STDOUT_FILENO);
    const FileIdentity diagnostics = identityOfDescriptor(STDERR_FILENO);
    if (!output.exists || !diagnostics.exists) return false;
    if (output.nullDevice || diagnostics.nullDevice) return true;
    return output.regular && diagnostics.regular && !sameFile(output, diagnostics);
}

// What fills a closed standard stream where the null device cannot be opened
// (a container without /dev/null): the read end of a pipe without writers,
// which reads as empty and refuses every write (EBADF, as a closed stream),
// so that no file of the run takes the stream's number and nothing written
// to the stream lands in a file.
int readEndOfEmptyPipe() {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    close(ends[1]);
    return ends[0];
}
#endif

}  // namespace

void writeStandardStreamsUntranslated() {
#if defined(_WIN32)
    // The results are ignored: a stream that cannot be switched (none
    // attached) writes nothing either way.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

void prepareStandardStreams() {
    bool& outputWasClosed = runContext().streams.outputWasClosed;
#if defined(_WIN32)
    // A process started without a standard output has no handle for it; the
    // runtime's descriptors are not handed to later opens there.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    outputWasClosed = output == nullptr || output == INVALID_HANDLE_VALUE;
    if (outputWasClosed) noteReportUndeliverable(EBADF);
#else
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        if (descriptor == STDIN_FILENO) runContext().streams.inputWasClosed = true;
        if (descriptor == STDOUT_FILENO) {
            outputWasClosed = true;
            noteReportUndeliverable(EBADF);
        }
        int filler = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (filler < 0) filler = readEndOfEmptyPipe();
        if (filler < 0 || filler == descriptor) continue;
        dup2(filler, descriptor);
        close(filler);
    }
    setDiagnosticsApartFromReport(!outputWasClosed && streamsNeverMeet());
#endif
}

bool standardOutputWasClosed() { return runContext().streams.outputWasClosed; }
bool standardInputWasClosed() { return runContext().streams.inputWasClosed; }

bool finishReport() {
    flushReport();
    if (reportDelivered()) return true;
    tell(runFailure("cannot write the report to standard output: " + reportFailure()));
    return false;
}

}  // namespace fontsheet
