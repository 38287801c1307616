/*
 * Walks a font under a report capture and calls inspect while that capture still lives, so its
 * destructor's reset comes afterwards.
 */
#include "support/state_after_walk.hpp"

#include <sstream>

#include "driver/block_walker.hpp"
#include "support/report_capture.hpp"

namespace fontsheet::testing {

std::string walkInMemoryThen(const Bytes& font, const std::function<void(const FontContents&)>& inspect) {
    ReportCapture capture;
    FontContents contents;
    walkFontBytes(font, contents);
    inspect(contents);
    return capture.text();
}

}  // namespace fontsheet::testing
