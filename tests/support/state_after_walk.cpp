#include "support/state_after_walk.hpp"

#include <sstream>

#include "driver/block_walker.hpp"
#include "support/report_capture.hpp"

namespace fontsheet::testing {

std::string walkInMemoryThen(const Bytes& font, const std::function<void()>& inspect) {
    ReportCapture capture;
    std::istringstream in(std::string(font.begin(), font.end()), std::ios::in | std::ios::binary);
    walkBlocks(in);
    inspect();
    return capture.text();
}

}  // namespace fontsheet::testing
