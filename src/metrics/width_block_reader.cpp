#include "metrics/width_block_reader.hpp"

namespace fontsheet {

void readWidthBlock(std::istream&) {}
void resetWidthTable() {}

}  // namespace fontsheet
