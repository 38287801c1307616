#include "maps/map_block_reader.hpp"

namespace fontsheet {

void readMapBlock(std::istream&) {}
void resetCodeMapRegistry() {}

}  // namespace fontsheet
