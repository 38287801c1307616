#include "driver/standard_streams.hpp"

#include <cerrno>
#include <string>

#include "common/diagnostics.hpp"
#include "common/report_stream.hpp"
#include "common/run_status.hpp"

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

bool outputWasClosed = false;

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
#if defined(_WIN32)
    // A process started without a standard output has no handle for it; the
    // runtime's descriptors are not handed to later opens there.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    outputWasClosed = output == nullptr || output == INVALID_HANDLE_VALUE;
    if (outputWasClosed) noteReportUndeliverable(EBADF);
#else
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        if (descriptor == STDOUT_FILENO) {
            outputWasClosed = true;
            noteReportUndeliverable(EBADF);
        }
        const int nullDevice = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (nullDevice < 0 || nullDevice == descriptor) continue;
        dup2(nullDevice, descriptor);
        close(nullDevice);
    }
#endif
}

bool standardOutputWasClosed() { return outputWasClosed; }

bool finishReport() {
    flushReport();
    if (reportDelivered()) return true;
    printDiagnostic("cannot write the report to standard output: " + reportFailure());
    noteOutputFailure();
    return false;
}

}  // namespace fontsheet
