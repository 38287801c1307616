#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "common/font_contents.hpp"
#include "glyphs/band_layout.hpp"
#include "glyphs/decoded_sheets.hpp"

namespace fontsheet {

// Reads the glyph block at the stream's position: prints its two header
// lines, keeps the header as the font's `glyphLayout`, and hands all its
// sheets, with the block's grid, to the sinks (or reports an unsupported
// format), decoding about `bandPayloadBytes` of payload at a time (at least
// one row of tiles); the bytes handed over do not depend on it.
void readGlyphBlock(std::istream& font, FontContents& contents, SheetSinks sinks,
                    std::size_t bandPayloadBytes = defaultBandPayloadBytes);

// "glyph block at offset N: ", which opens every message about the block.
std::string glyphBlockPrefix(std::int64_t blockOffset);

}  // namespace fontsheet
