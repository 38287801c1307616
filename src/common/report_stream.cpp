/*
 * Turns report text and numbers into bytes and sends them to standard output or to a stream set in
 * its place. The print functions all end in ReportState::append, which writes directly to a
 * replacement stream but gathers standard output in a buffer for flushBuffer to empty. Base,
 * padding and the first error lie in the run context, not beside the buffer, so a silent report
 * can swap them out. While an error is recorded, nothing more is written to standard output.
 */
#include "common/report_stream.hpp"

#include "common/failure.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ostream>

#if defined(_WIN32)
#include <io.h>

#include <cstdio>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace fontsheet {
namespace {

// Large enough that a long report costs few system calls, small enough to
// keep in static storage.
constexpr std::size_t reportBufferSize = 64 * 1024;

// The terminal question is asked once and its answer kept, until setReportOutput returns it to
// notYet.
enum class TerminalCheck { notYet, terminal, notTerminal };

// Where the report goes: the process's standard output through a buffer, or
// another stream. How it prints and whether it was delivered belong to the
// run (ReportSettings in the run context).
struct ReportState {
    // Null means standard output; otherwise the stream is borrowed and must outlive its use here.
    std::ostream* output = nullptr;
    TerminalCheck standardOutputKind = TerminalCheck::notYet;
    std::size_t pending = 0;
    char buffer[reportBufferSize];

    // A run that ends by exit() elsewhere still delivers what it printed.
    ~ReportState() { flushBuffer(); }

    void flushBuffer();
    void append(const char* data, std::size_t size);
    bool lineEndsFlush();
    bool toTerminal();
};

ReportState& state() {
    static ReportState reportState;
    return reportState;
}

ReportSettings& settings() { return runContext().report; }

// An output stream that takes everything and keeps nothing.
class DiscardingBuffer final : public std::streambuf {
protected:
    // not_eof turns even an end-of-file argument into another value, so the stream never sees a
    // failure.
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};
DiscardingBuffer discardingBuffer;
std::ostream discardingStream(&discardingBuffer);

// Writes all of `data` to standard output; answers 0 or the error number of
// the write that failed.
int writeToStandardOutput(const char* data, std::size_t size) {
#if defined(_WIN32)
    // Cleared so that a leftover error number is not taken for this write's; if the library sets
    // none, EIO stands in.
    errno = 0;
    const std::size_t written = std::fwrite(data, 1, size, stdout);
    if (written == size && std::fflush(stdout) == 0) return 0;
    return errno != 0 ? errno : EIO;
#else
    while (size > 0) {
        // A write may take only part of the data, so the loop moves on by what was accepted. A
        // result of 0 would make no progress and counts as EIO.
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor another program left non-blocking: wait until it
            // takes more rather than lose the report.
            pollfd writable{STDOUT_FILENO, POLLOUT, 0};
            poll(&writable, 1, -1);
        } else {
            return written < 0 ? errno : EIO;
        }
    }
    return 0;
#endif
}

void ReportState::flushBuffer() {
    if (pending == 0) return;
    int& firstError = settings().firstError;
    if (firstError == 0) firstError = writeToStandardOutput(buffer, pending);
    // Emptied even if the write failed or was skipped, so that append finds room again.
    pending = 0;
}

void ReportState::append(const char* data, std::size_t size) {
    int& firstError = settings().firstError;
    if (output != nullptr) {
        output->write(data, static_cast<std::streamsize>(size));
        if (!*output && firstError == 0) firstError = EIO;
        return;
    }
    // After a failure the rest of the report is lost anyway.
    if (firstError != 0) return;
    // With 65000 of the 65536 bytes pending, 600 more do not fit in the 536 left: the buffer is
    // written out and the 600 start a new one. Data as large as the whole buffer skips it, but
    // only after the flush, which keeps the order.
    if (size > reportBufferSize - pending) {
        flushBuffer();
        if (size >= reportBufferSize) {
            if (firstError == 0) firstError = writeToStandardOutput(data, size);
            return;
        }
    }
    std::memcpy(buffer + pending, data, size);
    pending += size;
}

// Someone watching a terminal sees each line as it is finished.
bool ReportState::lineEndsFlush() { return output != nullptr || toTerminal(); }

bool ReportState::toTerminal() {
    if (output != nullptr) return false;
    if (standardOutputKind == TerminalCheck::notYet) {
#if defined(_WIN32)
        const bool terminal = _isatty(_fileno(stdout)) != 0;
#else
        const bool terminal = isatty(STDOUT_FILENO) != 0;
#endif
        standardOutputKind = terminal ? TerminalCheck::terminal : TerminalCheck::notTerminal;
    }
    return standardOutputKind == TerminalCheck::terminal;
}

// Digits are made from the lowest up, filling the array from its end. Its 24 characters hold the
// 20 decimal digits of the largest 64-bit number and a minus. The loop runs at least once, so 0
// prints as "0".
void printDigits(std::uint64_t magnitude, bool negative) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* first = end;
    const unsigned radix = settings().base == NumberBase::hexadecimal ? 16 : 10;
    do {
        *--first = "0123456789abcdef"[magnitude % radix];
        magnitude /= radix;
    } while (magnitude != 0);
    if (negative) *--first = '-';
    // The sign counts towards the width: 7 becomes " 7", while -5 is already two wide. The request
    // is spent even when no blank was needed.
    if (settings().padNextToTwo) {
        while (end - first < 2) *--first = ' ';
        settings().padNextToTwo = false;
    }
    state().append(first, static_cast<std::size_t>(end - first));
}

}  // namespace

void setReportOutput(std::ostream* out) {
    // Must come before the switch, so that buffered bytes reach the output they were printed for.
    flushReport();
    state().output = out;
    state().standardOutputKind = TerminalCheck::notYet;
}

SilentReport::SilentReport() : outerOutput_(state().output) {
    // Flushes the outer report first, so that a write error met there is in the settings saved
    // next, not lost with the fresh ones.
    setReportOutput(&discardingStream);
    outerSettings_ = settings();
    settings() = ReportSettings{};
}

SilentReport::~SilentReport() {
    // The output goes back before the settings, so that whatever the flush inside touches still
    // belongs to the silent report.
    setReportOutput(outerOutput_);
    settings() = outerSettings_;
}

void switchToDecimal() { settings().base = NumberBase::decimal; }
void switchToHexadecimal() { settings().base = NumberBase::hexadecimal; }
NumberBase currentBase() { return settings().base; }
void setFieldWidth2() { settings().padNextToTwo = true; }

void printText(std::string_view text) { state().append(text.data(), text.size()); }

bool isControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f); }

std::string withControlBytesEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (!isControlByte(byte)) {
            escaped += character;
            continue;
        }
        // The escape character 0x1b becomes the four characters \x1b. A backslash already in the
        // text stays single, so the result cannot be turned back unambiguously.
        escaped += "\\x";
        escaped += "0123456789abcdef"[byte >> 4];
        escaped += "0123456789abcdef"[byte & 15];
    }
    return escaped;
}

void printFontText(std::string_view text) {
    if (!state().toTerminal()) {
        printText(text);
        return;
    }
    const std::string escaped = withControlBytesEscaped(text);
    printText(escaped);
}

void printUnsigned(std::uint32_t number) { printDigits(number, false); }

void printSigned(std::int32_t number) {
    if (settings().base == NumberBase::hexadecimal) {
        printDigits(static_cast<std::uint32_t>(number), false);
    } else {
        // Widened before negating, because 2147483648, the magnitude of the smallest 32-bit
        // number, does not fit in 32 signed bits. In hexadecimal the cast above prints -1 as
        // ffffffff.
        const std::int64_t wide = number;
        printDigits(static_cast<std::uint64_t>(wide < 0 ? -wide : wide), wide < 0);
    }
}

void endLine() {
    state().append("\n", 1);
    // A replacement stream is flushed at each line end too, not only a terminal.
    if (state().lineEndsFlush()) flushReport();
}

void flushReport() {
    ReportState& report = state();
    if (report.output != nullptr) {
        report.output->flush();
        if (!*report.output && settings().firstError == 0) settings().firstError = EIO;
        return;
    }
    report.flushBuffer();
}

void flushReportBeforeDiagnostic() {
    if (!runContext().streams.diagnosticsApart) flushReport();
}

void setDiagnosticsApartFromReport(bool apart) { runContext().streams.diagnosticsApart = apart; }

void noteReportUndeliverable(int error) {
    // An error number of 0 would read as delivered, so it is stored as EIO; an earlier error is
    // kept.
    if (settings().firstError == 0) settings().firstError = error != 0 ? error : EIO;
}

bool reportDelivered() { return settings().firstError == 0; }

int reportErrorNumber() { return settings().firstError; }

std::string reportFailure() { return reportDelivered() ? std::string() : systemReason(settings().firstError); }

}  // namespace fontsheet
