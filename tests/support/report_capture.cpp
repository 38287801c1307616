#include "support/report_capture.hpp"

#include <iostream>

#include "common/report_stream.hpp"
#include "driver/block_walker.hpp"

namespace fontsheet::testing {

ReportCapture::ReportCapture() {
    resetRunState();
    setReportOutput(&output_);
}

ReportCapture::~ReportCapture() {
    setReportOutput(nullptr);
    resetRunState();
}

ErrorCapture::ErrorCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
ErrorCapture::~ErrorCapture() { std::cerr.rdbuf(previous_); }

std::string walkInMemory(const Bytes& font) {
    ReportCapture capture;
    std::istringstream in(std::string(font.begin(), font.end()), std::ios::in | std::ios::binary);
    walkBlocks(in);
    return capture.text();
}

}  // namespace fontsheet::testing
