#pragma once
// The font as one walk of its blocks read it: the value every reader fills
// and every output, the check and the import take, in place of state of the
// process. Each walk fills one of its own, so one process can read several
// fonts (an import, then the font it wrote; tests; fuzzing) each as if it
// were the first.

#include "common/font_model.hpp"
#include "common/font_records.hpp"
#include "glyphs/sheet_grid.hpp"
#include "maps/code_map_registry.hpp"
#include "metrics/width_table.hpp"

namespace fontsheet {

struct FontContents {
    // The header of the last glyph block read, all zeros until the first:
    // the closing report places code 65 on its grid. The sheets each output
    // shows come with the grid of their own block (DecodedImageInfo).
    GlyphLayout glyphLayout{};
    // The entries of every width block, in file order.
    WidthTable widthTable;
    // Every map, in file order; the first that answers a code wins.
    CodeMapRegistry codeMapRegistry;
    // What the blocks of this walk took of what the file allows them.
    ReadAllowances allowances;

    SheetGrid lastGrid() const { return SheetGrid(glyphLayout); }
};

}  // namespace fontsheet
