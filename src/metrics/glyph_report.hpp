#pragma once

namespace fontsheet {

void printGlyphReport();

}  // namespace fontsheet
