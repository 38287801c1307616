#pragma once
// The report stream: every line of the report goes through here. It keeps one
// persistent integer base (decimal at the start of a run) and a field width of
// two that applies to the next number only. Ending a line writes "\n" and
// flushes, so the report is complete up to the last finished line whatever
// happens next.

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace fontsheet {

enum class NumberBase { decimal, hexadecimal };

// Redirects the report (tests capture it); nullptr restores standard output.
void setReportOutput(std::ostream* output);
// Base back to decimal, no pending field width; the output stays as it is.
void resetReportState();

void switchToDecimal();
void switchToHexadecimal();
NumberBase currentBase();

// The next number printed is right-aligned in two characters, padded with blanks.
void setFieldWidth2();

void printText(std::string_view text);
void printUnsigned(std::uint32_t number);
// Negative numbers: a leading minus in decimal, the 32-bit two's-complement
// pattern in hexadecimal.
void printSigned(std::int32_t number);
void endLine();

}  // namespace fontsheet
