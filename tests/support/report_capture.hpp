#pragma once
// Captures the report of code run inside the test process, starting from a
// fresh run state and leaving one behind.

#include <initializer_list>
#include <sstream>
#include <string>

#include "common/font_contents.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "support/font_writer.hpp"

namespace fontsheet::testing {

class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    std::string text() const { return output_.str(); }
    void clear() { output_.str({}); }

private:
    std::ostringstream output_;
};

// Standard error of code run in this process, for the object's lifetime.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

// Runs the block walk over an in-memory font, the glyph sheets going to
// "out.dds" and then to `moreSinks`, and returns its report.
std::string walkInMemory(const Bytes& font, std::initializer_list<SheetSink*> moreSinks = {});

// The block walk of an in-memory font into `contents`, the glyph sheets
// going to "out.dds" and then to `moreSinks`; the run state stays as the
// walk left it.
std::size_t walkFontBytes(const Bytes& font, FontContents& contents, std::initializer_list<SheetSink*> moreSinks = {});
// The same into a value of its own, forgotten after the walk.
std::size_t walkFontBytes(const Bytes& font, std::initializer_list<SheetSink*> moreSinks = {});

}  // namespace fontsheet::testing

namespace fontsheet::testing {

// The closing report of a run in which no map gives code 65 a glyph.
// Standard error's note on a font that holds blocks but no character map.
inline const std::string noCharacterMapNote = "fontsheet: no character map: no code has a glyph\n";
inline constexpr const char* unmappedGlyphReport = "Index of A: -1\nIndex of A: -1 0 0\n(0, 0) (0, 0)\n";

}  // namespace fontsheet::testing
