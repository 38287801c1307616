#pragma once

#include <istream>

namespace fontsheet {

void readMapBlock(std::istream& font);
void resetCodeMapRegistry();

}  // namespace fontsheet
