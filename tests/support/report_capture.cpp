/*
 * Redirects the report and standard error into string streams, and feeds the block walk a font
 * held in memory. walkInMemory copies the text out before its capture's destructor resets the run
 * state. walkFontBytes alone captures and resets nothing.
 */
#include "support/report_capture.hpp"

#include <iostream>
#include <vector>

#include "common/report_stream.hpp"
#include "dds/dds_image_sink.hpp"
#include "driver/block_walker.hpp"

namespace fontsheet::testing {

ReportCapture::ReportCapture() {
    resetRunState();
    setReportOutput(&output_);
}

// Detaches the report first, as output_ is destroyed right after this body.
ReportCapture::~ReportCapture() {
    setReportOutput(nullptr);
    resetRunState();
}

// captured_ is declared before previous_, so it exists when its buffer is handed over.
ErrorCapture::ErrorCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
ErrorCapture::~ErrorCapture() { std::cerr.rdbuf(previous_); }

std::size_t walkFontBytes(const Bytes& font, FontContents& contents, std::initializer_list<SheetSink*> moreSinks) {
    DdsImageSink ddsImage;
    std::vector<SheetSink*> sinks{&ddsImage};
    sinks.insert(sinks.end(), moreSinks.begin(), moreSinks.end());
    std::istringstream in(std::string(font.begin(), font.end()), std::ios::in | std::ios::binary);
    return walkBlocks(in, contents, sinks);
}

std::size_t walkFontBytes(const Bytes& font, std::initializer_list<SheetSink*> moreSinks) {
    FontContents contents;
    return walkFontBytes(font, contents, moreSinks);
}

std::string walkInMemory(const Bytes& font, std::initializer_list<SheetSink*> moreSinks) {
    ReportCapture capture;
    walkFontBytes(font, moreSinks);
    return capture.text();
}

}  // namespace fontsheet::testing
