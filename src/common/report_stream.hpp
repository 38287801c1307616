#pragma once
// The report stream: every line of the report goes through here. It keeps one
// persistent integer base (decimal at the start of a run) and a field width of
// two that applies to the next number only.
//
// Standard output is written through a buffer: it is emptied when full, before
// every diagnostic (so both streams keep their order when they go to one
// place), before the viewer and the key wait, at the end of the run, and at
// every line end when standard output is a terminal. The first failed write
// is remembered; later report bytes are dropped, and the run reports the
// failure once at its end.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "common/run_context.hpp"

namespace fontsheet {

// Redirects the report (tests capture it), unbuffered; nullptr restores
// standard output, writing out what an earlier report left in the buffer and
// looking again at whether standard output is a terminal. The report's
// settings (base, field width, failure) are the run's, in its context.
void setReportOutput(std::ostream* output);

// Discards the report for its lifetime, with settings of its own (the walk
// of the font an import reads, a run that prints its summary instead); then
// the report goes on where and as it was.
class SilentReport {
public:
    SilentReport();
    ~SilentReport();
    SilentReport(const SilentReport&) = delete;
    SilentReport& operator=(const SilentReport&) = delete;

private:
    std::ostream* outerOutput_;
    ReportSettings outerSettings_;
};

void switchToDecimal();
void switchToHexadecimal();
NumberBase currentBase();

// The next number printed is right-aligned in two characters, padded with blanks.
void setFieldWidth2();

void printText(std::string_view text);
// Text that the font holds (a block's tag): its bytes as they are, except
// when the report goes to a terminal, where each control byte (below 0x20,
// 0x7f, 0x80 to 0x9f) shows as \xHH (lowercase), so that no font can move
// the cursor, clear the screen or retitle the window.
void printFontText(std::string_view text);
// Whether `byte` is one of those control bytes.
bool isControlByte(unsigned char byte);
// `text` with each control byte written as \xHH.
std::string withControlBytesEscaped(std::string_view text);
void printUnsigned(std::uint32_t number);
// Negative numbers: a leading minus in decimal, the 32-bit two's-complement
// pattern in hexadecimal.
void printSigned(std::int32_t number);
void endLine();

// Writes out everything the report holds so far.
void flushReport();
// Before a diagnostic: writes out the report, so that both streams keep
// their order where they meet, unless they were found never to meet.
void flushReportBeforeDiagnostic();
// The two standard streams go to places no one can see together (two
// different files, or either to the null device): a diagnostic need not
// write out the report first. Off until set.
void setDiagnosticsApartFromReport(bool apart);
// Counts the report as undelivered with the system's error number `error`
// (standard output was closed when the run began).
void noteReportUndeliverable(int error);
// Whether every report byte so far reached its output; call flushReport first
// to include what is still buffered.
bool reportDelivered();
// The system's reason for the first failed write ("No space left on device"),
// empty while the report is delivered.
std::string reportFailure();
// The system's error number of that write, 0 while the report is delivered.
int reportErrorNumber();

}  // namespace fontsheet
