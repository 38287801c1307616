#pragma once

#include <istream>

namespace fontsheet {

void readGlyphBlock(std::istream& font);
void resetGlyphLayout();

}  // namespace fontsheet
