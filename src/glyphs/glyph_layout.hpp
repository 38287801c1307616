#pragma once

#include "common/font_records.hpp"

namespace fontsheet {

// The header of the last glyph block read; all zeros until the first glyph
// block. Process-wide; written by every glyph block, read by the glyph
// locator.
extern GlyphLayout glyphLayout;

}  // namespace fontsheet
