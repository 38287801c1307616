#pragma once

#include <istream>

namespace fontsheet {

void readWidthBlock(std::istream& font);
void resetWidthTable();

}  // namespace fontsheet
