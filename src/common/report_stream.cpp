#include "common/report_stream.hpp"

#include <iostream>

namespace fontsheet {
namespace {

struct ReportState {
    std::ostream* output = nullptr;
    NumberBase base = NumberBase::decimal;
    bool padNextToTwo = false;
};

ReportState& state() {
    static ReportState reportState;
    return reportState;
}

std::ostream& output() {
    std::ostream* out = state().output;
    return out != nullptr ? *out : std::cout;
}

void printDigits(std::uint64_t magnitude, bool negative) {
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* first = end;
    const unsigned radix = state().base == NumberBase::hexadecimal ? 16 : 10;
    do {
        *--first = "0123456789abcdef"[magnitude % radix];
        magnitude /= radix;
    } while (magnitude != 0);
    if (negative) *--first = '-';
    if (state().padNextToTwo) {
        while (end - first < 2) *--first = ' ';
        state().padNextToTwo = false;
    }
    output().write(first, end - first);
}

}  // namespace

void setReportOutput(std::ostream* out) { state().output = out; }

void resetReportState() {
    state().base = NumberBase::decimal;
    state().padNextToTwo = false;
}

void switchToDecimal() { state().base = NumberBase::decimal; }
void switchToHexadecimal() { state().base = NumberBase::hexadecimal; }
NumberBase currentBase() { return state().base; }
void setFieldWidth2() { state().padNextToTwo = true; }

void printText(std::string_view text) { output().write(text.data(), static_cast<std::streamsize>(text.size())); }

void printUnsigned(std::uint32_t number) { printDigits(number, false); }

void printSigned(std::int32_t number) {
    if (state().base == NumberBase::hexadecimal) {
        printDigits(static_cast<std::uint32_t>(number), false);
    } else {
        const std::int64_t wide = number;
        printDigits(static_cast<std::uint64_t>(wide < 0 ? -wide : wide), wide < 0);
    }
}

void endLine() {
    output().put('\n');
    output().flush();
}

}  // namespace fontsheet
