#include "glyphs/glyph_block_reader.hpp"

#include "glyphs/glyph_layout.hpp"

namespace fontsheet {

GlyphLayout glyphLayout{};

void readGlyphBlock(std::istream&) {}
void resetGlyphLayout() { glyphLayout = GlyphLayout{}; }

}  // namespace fontsheet
