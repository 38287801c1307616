/*
 * Turns outside glyphs, from a bitmap-font descriptor with PNG pages or from an outline font
 * rendered by FreeType, into pixel cells shaped like those of an existing font. measureFontLooks
 * comes first: it reads ground, ink, baseline, cap height and usual left offset off the existing
 * sheets and width entries. readGlyphSource then needs those looks and picks a reader by the
 * leading bytes of the source. Both readers describe a character as a SourceGlyph relative to pen
 * and baseline, and place turns that into a cell or a refusal gathered in a Placement. finish
 * makes the Placement into one sorted result or one failure.
 */
#include "import/glyph_sources.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "bmfont/bmfont_reader.hpp"
#include "common/utf8.hpp"
#include "files/utf8_path.hpp"
#include "files/whole_file.hpp"
#include "glyphs/sheet_grid.hpp"
#include "import/import_edits.hpp"
#include "maps/code_map_registry.hpp"
#include "metrics/width_table.hpp"
#include "png/png_reader.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace fontsheet {
namespace {

// Far more than any font file or character list a translation needs.
constexpr std::uintmax_t largestOutlineFontBytes = std::uintmax_t{64} << 20;
// The failure message in requestedCharacters spells this limit out as 1 MiB, so the two have to
// change together.
constexpr std::uintmax_t largestCharsFileBytes = std::uintmax_t{1} << 20;
// A pixel this far from the ground (over the four channels) is ink.
constexpr int inkDistance = 96;
// Letters and digits that stand on the baseline in the common typefaces.
constexpr std::string_view baselineCharacters = "ABCDEFHIKLMNOPRSTUVWXZabcdefhiklmnorstuvwxz0123456789";
// Capitals whose tops are flat, so that round letters such as O, which often rise a little higher,
// do not disturb the cap height. They are looked up inside the loop over baselineCharacters, so a
// letter added here has no effect unless it stands there too.
constexpr std::string_view capitalCharacters = "EFHIKLNTXZ";

// One integer per colour, to serve as a map key; unpacked is its inverse. Alpha lies in the top
// byte, so where equal counts are settled by the smaller key, the colour with the lower alpha wins
// first.
std::uint32_t packed(RgbaPixel p) {
    return std::uint32_t{p.red} | (std::uint32_t{p.green} << 8) | (std::uint32_t{p.blue} << 16) |
           (std::uint32_t{p.alpha} << 24);
}
RgbaPixel unpacked(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// The sum of the four channel differences, from 0 to 1020. Opaque white against opaque black gives
// 765; a grey step of 32 in red, green and blue gives 96, which just reaches inkDistance.
int distance(RgbaPixel a, RgbaPixel b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) +
           std::abs(a.alpha - b.alpha);
}

// A pixel of the sheets as RGBA, whatever channels the store keeps.
RgbaPixel pixelAt(const PixelImage& image, std::uint32_t x, std::uint32_t y) {
    // The column is widened to 64 bits before it is multiplied, so the byte offset cannot wrap at
    // 32 bits.
    return rgbaOfPixel(image.row(y) + std::uint64_t{x} * image.channels, image.channels);
}

// The key with the highest count, or `otherwise` when the map is empty. The map is walked in
// ascending order and a later key must have a strictly higher count, so a tie goes to the smallest
// key and the result is the same on each run.
template <typename Key>
Key mostCommon(const std::map<Key, std::uint32_t>& counts, Key otherwise) {
    Key best = otherwise;
    std::uint32_t bestCount = 0;
    for (const auto& [key, count] : counts) {
        if (count > bestCount) {
            best = key;
            bestCount = count;
        }
    }
    return best;
}

// The stacked image holds the sheets one below the other, so a place on it needs no sheet number.
struct CellPlace {
    std::uint32_t x = 0, y = 0;  // top-left in the stacked image
};

// The glyph's cell in the stacked image, when it lies wholly on it.
std::optional<CellPlace> cellOfGlyph(const GlyphLayout& layout, const PixelImage& image, std::uint32_t glyph) {
    const std::optional<GridCell> cell = glyph > layout.lastGlyph ? std::nullopt : SheetGrid(layout).cellOf(glyph);
    if (!cell) return std::nullopt;
    // Rows of the sheets before this one are skipped first: sheet 2 of 128-row sheets with a cell
    // top of 17 gives row 273. The sum is 64-bit and is narrowed below once it is known to lie
    // within the image.
    const std::uint64_t y = std::uint64_t{cell->sheet} * layout.sheetHeight + cell->top;
    // A cell that is partly off the image counts as absent, which lets callers read all its pixels
    // without checking bounds again.
    if (cell->right > image.width || y + layout.cellHeight > image.height) return std::nullopt;
    return CellPlace{static_cast<std::uint32_t>(cell->left), static_cast<std::uint32_t>(y)};
}

// `over` with straight alpha: `top` drawn over `ground`.
RgbaPixel over(RgbaPixel top, RgbaPixel ground) {
    // The colour weights are a * 255 for the top and g for the ground, and their sum is the
    // divisor. White with alpha 128 over opaque black has weights 32640 and 32385, sum 65025, and
    // comes out as grey 128 with alpha 255. The products stay near 255 cubed, well inside an int.
    const int a = top.alpha, g = ground.alpha * (255 - a);  // g in 255ths of 255ths
    const int outAlpha255 = a * 255 + g;
    // Both pixels are fully transparent here, and the divisions below would be by zero.
    if (outAlpha255 == 0) return top;
    auto channel = [&](int t, int b) {
        return static_cast<std::uint8_t>((t * a * 255 + b * g + outAlpha255 / 2) / outAlpha255);
    };
    return {channel(top.red, ground.red), channel(top.green, ground.green), channel(top.blue, ground.blue),
            static_cast<std::uint8_t>((outAlpha255 + 127) / 255)};
}

// Four hex digits up to 0xFFFF and six above: 0x41 gives U+0041, 0x1F600 gives U+01F600.
std::string codeText(std::uint32_t code) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (int shift = code > 0xffff ? 20 : 12; shift >= 0; shift -= 4) hex += digits[(code >> shift) & 15];
    return "U+" + hex;
}

// A character as UTF-8, for messages; nothing for a control character.
std::string utf8Of(std::uint32_t code) {
    std::string out;
    if (code >= 0x20 && code != 0x7f) appendUtf8(out, code);
    return out;
}

// The code with the character in quotes behind it; a control character shows its code alone, so
// that it cannot break up a message.
std::string named(std::uint32_t code) {
    const std::string shown = utf8Of(code);
    return shown.empty() ? codeText(code) : codeText(code) + " '" + shown + "'";
}

// A glyph of the source: straight-alpha pixels and where they stand from
// the pen and the baseline.
struct SourceGlyph {
    std::uint32_t code = 0;
    std::int32_t width = 0, height = 0;
    std::vector<RgbaPixel> pixels;
    std::int32_t left = 0;  // from the pen to the bitmap's left edge
    std::int32_t rowOffset = 0;  // from the baseline to the bitmap's top row (negative: above)
    std::int32_t advance = 0;
    std::string where;  // "NAME:LINE: " for a descriptor's line
    std::optional<std::int32_t> leftOffset;  // where the pen stands in the cell, when the source says
};

// What place gathers over a whole source. A refused character adds a line to `refusals` and no
// glyph, and the loop goes on, so that finish can name all the misfits in one message.
struct Placement {
    std::vector<CellGlyph> glyphs;
    std::vector<std::string> refusals;
    std::uint32_t charactersLosingColumns = 0;
    std::uint64_t columnsLost = 0;
};

// Draws one source glyph into a cell filled with the ground. It first finds the box of pixels that
// are not fully transparent, so empty margins of the bitmap count neither for the fit nor as lost
// columns. Height is strict: ink outside the cell's rows refuses the character. Width is lenient:
// ink outside the advance is dropped and counted, and the character is kept.
void place(const SourceGlyph& source, const GlyphLayout& layout, const FontLooks& looks, Placement& placement) {
    const std::int32_t cellWidth = layout.cellWidth, cellHeight = layout.cellHeight;
    std::int32_t inkLeft = INT32_MAX, inkRight = INT32_MIN, inkTop = INT32_MAX, inkBottom = INT32_MIN;
    for (std::int32_t y = 0; y < source.height; ++y) {
        for (std::int32_t x = 0; x < source.width; ++x) {
            if (source.pixels[static_cast<std::size_t>(y) * source.width + x].alpha == 0) continue;
            inkLeft = std::min(inkLeft, x);
            inkRight = std::max(inkRight, x + 1);
            inkTop = std::min(inkTop, y);
            inkBottom = std::max(inkBottom, y + 1);
        }
    }
    // The limits keep their starting values when no pixel has alpha, as for a space. Such a
    // character skips the row check and becomes a plain ground cell with its advance.
    const bool anyInk = inkLeft != INT32_MAX;
    const std::int32_t advance = std::max(source.advance, 0);
    const std::int32_t baseline = static_cast<std::int32_t>(looks.baseline);
    const std::string what = source.where + named(source.code);
    if (anyInk) {
        // Rows in the cell, with `bottom` one past the last. With the baseline at 20, a row offset
        // of -16 and ink in bitmap rows 0 to 15, top is 4 and bottom is 20, so the ink ends just
        // above the baseline row.
        const std::int32_t top = baseline + source.rowOffset + inkTop, bottom = baseline + source.rowOffset + inkBottom;
        if (top < 0 || bottom > cellHeight) {
            placement.refusals.push_back(what + " is " + std::to_string(inkBottom - inkTop) +
                                         " pixels tall and reaches rows " + std::to_string(top) + " to " +
                                         std::to_string(bottom - 1) + " of a cell " + std::to_string(cellHeight) +
                                         " pixels tall on its baseline at row " + std::to_string(baseline));
            return;
        }
    }
    std::int32_t leftOffset = source.leftOffset.value_or(static_cast<std::int32_t>(looks.leftOffset));
    // The pen moves left when the advance would run past the cell. In a 16-pixel cell with a usual
    // offset of 2, an advance of 15 moves the pen to 1; an advance of 17 would need -1 and is
    // refused below. Offset and width are also held to 255, since both are stored as bytes.
    if (leftOffset + advance > cellWidth) leftOffset = cellWidth - advance;
    if (leftOffset < 0 || advance > 255 || leftOffset > 255) {
        placement.refusals.push_back(what + " advances by " + std::to_string(advance) + " pixels, wider than the " +
                                     std::to_string(cellWidth) + "-pixel cell");
        return;
    }
    CellGlyph glyph;
    // Both readers turn away codes above largestCharacterCode before they call place, so the
    // narrowing here relies on that check.
    glyph.code = static_cast<std::uint16_t>(source.code);
    glyph.pixels.assign(static_cast<std::size_t>(cellWidth) * cellHeight, looks.ground);
    glyph.leftOffset = static_cast<std::uint8_t>(leftOffset);
    glyph.width = static_cast<std::uint8_t>(advance);
    std::uint32_t lost = 0;
    if (anyInk) {
        // Ink left of the pen or past the advance lies outside what the width
        // entry shows, so it is left out and counted.
        const std::int32_t penLeft = source.left + inkLeft, penRight = source.left + inkRight;
        // Columns left of the pen plus columns past the advance. Ink from pen column -1 up to 6
        // with an advance of 5 loses one on the left and one on the right, so 2.
        lost = static_cast<std::uint32_t>(std::max(0, -penLeft) + std::max(0, penRight - std::max(advance, 0)));
        // When the ink lies wholly on one side the sum above also counts the gap between ink and
        // advance, so the ink's own width is taken instead. Three columns starting at 12 with an
        // advance of 8 would count as 7 but lose 3.
        if (penRight <= 0 || penLeft >= advance) lost = static_cast<std::uint32_t>(inkRight - inkLeft);
        for (std::int32_t y = inkTop; y < inkBottom; ++y) {
            const std::int32_t cellY = baseline + source.rowOffset + y;
            for (std::int32_t x = inkLeft; x < inkRight; ++x) {
                const std::int32_t penX = source.left + x;
                // This test also keeps the index below inside its row: penX is less than the
                // advance, and leftOffset plus the advance is at most the cell width.
                if (penX < 0 || penX >= advance) continue;
                RgbaPixel& cell = glyph.pixels[static_cast<std::size_t>(cellY) * cellWidth + leftOffset + penX];
                cell = over(source.pixels[static_cast<std::size_t>(y) * source.width + x], looks.ground);
            }
        }
    }
    if (lost > 0) {
        ++placement.charactersLosingColumns;
        placement.columnsLost += lost;
    }
    placement.glyphs.push_back(std::move(glyph));
}

// One refusal fails the whole source, so a caller never gets part of the characters asked for.
// Lost columns give a note and no failure. The glyphs are moved out in order of code, whatever
// order the source had, and the Placement is spent afterwards.
Expected<GlyphSourceResult> finish(Placement& placement, std::vector<std::string> notes) {
    if (!placement.refusals.empty()) {
        std::string message = std::to_string(placement.refusals.size()) +
                              (placement.refusals.size() == 1 ? " character does" : " characters do") +
                              " not fit the font's cells: ";
        for (std::size_t i = 0; i < placement.refusals.size(); ++i)
            message += (i == 0 ? "" : "; ") + placement.refusals[i];
        return runFailure(message);
    }
    if (placement.charactersLosingColumns > 0) {
        notes.push_back(std::to_string(placement.charactersLosingColumns) +
                        (placement.charactersLosingColumns == 1 ? " character has" : " characters have") +
                        " ink left of the pen or past the advance, which a width entry (a left offset and a width) "
                        "cannot show: " +
                        std::to_string(placement.columnsLost) + (placement.columnsLost == 1 ? " column" : " columns") +
                        " of ink left out");
    }
    std::sort(placement.glyphs.begin(), placement.glyphs.end(),
              [](const CellGlyph& a, const CellGlyph& b) { return a.code < b.code; });
    return GlyphSourceResult{std::move(placement.glyphs), std::move(notes)};
}

std::string counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

Expected<GlyphSourceResult> fromDescriptor(const std::filesystem::path& source, std::string_view bytes,
                                           const GlyphLayout& layout, const FontLooks& looks,
                                           const std::vector<std::uint32_t>& onlyCodes) {
    const std::string name = source.string();
    BmfontDescriptorFile descriptor;
    if (MaybeFailure failure = parseBmfontDescriptor(bytes, name, descriptor)) return *failure;
    std::vector<std::string> notes;
    if (descriptor.unknownFields > 0)
        notes.push_back(name + ": " + counted(descriptor.unknownFields, "field", "fields") +
                        " this program does not know ignored (the first: " + descriptor.firstUnknownField + ")");
    if (descriptor.kerningPairs > 0)
        notes.push_back(name + ": " + counted(descriptor.kerningPairs, "kerning pair", "kerning pairs") +
                        " read and left out: the font's format has no kerning");
    // Pages are read only when a character stands on them.
    std::vector<std::vector<RgbaPixel>> pages(descriptor.pageFiles.size());
    std::vector<bool> pageOpaque(descriptor.pageFiles.size(), false);
    Placement placement;
    for (const DescriptorCharacter& c : descriptor.characters) {
        // An empty list means all characters of the descriptor. The filter stands before the code
        // and page checks, so a character that is not wanted can neither fail the run nor cause
        // its page to be read.
        if (!onlyCodes.empty() && std::find(onlyCodes.begin(), onlyCodes.end(), c.id) == onlyCodes.end()) continue;
        if (c.id > largestCharacterCode)
            return runFailure(descriptorPlace(descriptor, name, c.line) + "char id=" + std::to_string(c.id) +
                              ": codes above 0xFFFF do not fit");
        std::vector<RgbaPixel>& page = pages[c.page];
        // An empty vector marks a page not read so far, so a page shared by many characters is
        // decoded once. A character without area, such as a space, needs no page.
        if (page.empty() && c.width > 0 && c.height > 0) {
            const std::string& file = descriptor.pageFiles[c.page];
            const std::string at = descriptorPlace(descriptor, name, descriptor.pageLines[c.page]);
            const std::optional<std::filesystem::path> path = descriptorPagePath(source, file);
            if (!path)
                return runFailure(at + "file=\"" + file +
                                  "\": expected a file name relative to the descriptor's folder, without '..'");
            page.assign(std::size_t{descriptor.scaleW} * descriptor.scaleH, RgbaPixel{});
            PngPageFacts facts;
            if (MaybeFailure read = readPngImage(
                    *path, "page " + shownDescriptorPageName(name, file), descriptor.scaleW, descriptor.scaleH,
                    {reinterpret_cast<std::uint8_t*>(page.data()), page.size() * sizeof(RgbaPixel)}, facts))
                return runFailure(at + read->message);
            // A page without alpha shows ink by its brightness.
            pageOpaque[c.page] = !facts.anyTranslucent;
        }
        SourceGlyph glyph;
        glyph.code = c.id;
        glyph.width = static_cast<std::int32_t>(c.width);
        glyph.height = static_cast<std::int32_t>(c.height);
        glyph.left = static_cast<std::int32_t>(c.xoffset);
        // The descriptor measures yoffset down from the top of the line, and SourceGlyph measures
        // from the baseline: a yoffset of 4 with a base of 20 becomes -16, sixteen rows above it.
        glyph.rowOffset = static_cast<std::int32_t>(c.yoffset) - static_cast<std::int32_t>(descriptor.base);
        glyph.advance = static_cast<std::int32_t>(c.xadvance);
        glyph.where = descriptorPlace(descriptor, name, c.line);
        // The font's own descriptor draws a new glyph where its cell would be:
        // the pen stands where the rectangle starts in its cell column.
        if (!onlyCodes.empty() && layout.cellWidth > 0 && c.x % layout.cellWidth + c.width <= layout.cellWidth)
            glyph.leftOffset = static_cast<std::int32_t>(c.x % layout.cellWidth);
        glyph.pixels.reserve(static_cast<std::size_t>(c.width * c.height));
        for (std::int64_t y = 0; y < c.height; ++y) {
            for (std::int64_t x = 0; x < c.width; ++x) {
                RgbaPixel p = page[static_cast<std::size_t>((c.y + y) * descriptor.scaleW + c.x + x)];
                if (pageOpaque[c.page]) p.alpha = std::max({p.red, p.green, p.blue});
                glyph.pixels.push_back(p);
            }
        }
        place(glyph, layout, looks, placement);
    }
    return finish(placement, std::move(notes));
}

// The characters of --chars: UTF-8, in the order given, each once; line
// ends and other control characters of a file are left out.
Expected<std::vector<std::uint32_t>> requestedCharacters(const std::string& chars) {
    std::string text = chars;
    if (!chars.empty() && chars.front() == '@') {
        const std::filesystem::path file = utf8Path(chars.substr(1));
        std::uintmax_t size = 0;
        if (readWholeFile(file, largestCharsFileBytes, text, size) != WholeFileOutcome::read)
            return runFailure("--chars " + chars + ": cannot read " + file.string() +
                              " (a regular file of at most 1 MiB)");
        // A byte order mark at the start of a file is dropped, or it would be taken as the
        // character U+FEFF.
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.erase(0, 3);
    }
    std::vector<std::uint32_t> codes;
    std::set<std::uint32_t> seen;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned lead = byte(at);
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                             : lead >= 0xe0                 ? 3
                             : lead >= 0xc2                 ? 2
                                                            : 0;
        // The mask strips the length bits of the lead byte, and each following byte then adds six
        // bits. For E2 82 AC the lead leaves 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364,
        // which is U+20AC.
        std::uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
        bool good = length > 0 && at + length <= text.size();
        for (std::size_t i = 1; good && i < length; ++i) {
            good = (byte(at + i) & 0xc0) == 0x80;
            code = (code << 6) | (byte(at + i) & 0x3f);
        }
        // The smallest code that needs each length, indexed by length. A longer form of a smaller
        // code is refused: E0 80 80 decodes to 0, below 0x800.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!good || code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return runFailure("--chars: the text is not UTF-8 at byte " + std::to_string(at));
        at += length;
        if (code < 0x20 || code == 0x7f) continue;
        // The set drops repeats while the vector keeps the order of first appearance, which is the
        // order in which messages name the characters.
        if (seen.insert(code).second) codes.push_back(code);
    }
    if (codes.empty()) return runFailure("--chars gives no character to add");
    return codes;
}

// Owns the FreeType library and one face opened from memory. FreeType reads from the given bytes
// for as long as the face lives and keeps no copy, so `bytes` must outlive this object. The face
// is released before the library, because FT_Done_FreeType destroys the faces that still belong to
// it.
class FreeTypeFace {
public:
    ~FreeTypeFace() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    MaybeFailure open(const std::string& name, const std::string& bytes) {
        if (const FT_Error error = FT_Init_FreeType(&library_))
            return runFailure("FreeType could not start: " + reason(error));
        if (const FT_Error error = FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                                      static_cast<FT_Long>(bytes.size()), 0, &face_)) {
            // Leaves the destructor no face to release after a failed open; the library is still
            // released.
            face_ = nullptr;
            return runFailure("cannot read the font " + name + ": " + reason(error));
        }
        // A face with neither outlines nor bitmap strikes has nothing that could be rendered.
        if (!FT_IS_SCALABLE(face_) && face_->num_fixed_sizes == 0)
            return runFailure("cannot read the font " + name + ": it has no size to render at");
        return std::nullopt;
    }
    FT_Face face() const { return face_; }
    static std::string reason(FT_Error error) {
        // FreeType returns null here when it was built without its error texts, so the number is
        // shown instead.
        const char* text = FT_Error_String(error);
        return text != nullptr ? text : "FreeType error " + std::to_string(error);
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// The rendered glyph of `code` at the face's present size.
std::optional<SourceGlyph> renderCode(FT_Face face, std::uint32_t code, RgbaPixel ink) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // Index 0 is FreeType's missing-glyph box, which must not pass for the character.
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return std::nullopt;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    SourceGlyph glyph;
    glyph.code = code;
    glyph.width = static_cast<std::int32_t>(bitmap.width);
    glyph.height = static_cast<std::int32_t>(bitmap.rows);
    glyph.left = face->glyph->bitmap_left;
    // FreeType counts bitmap_top upward from the baseline and rowOffset counts downward, so a top
    // of 14 becomes -14.
    glyph.rowOffset = -face->glyph->bitmap_top;
    // The advance comes in 64ths of a pixel and is rounded to the nearest whole one: 650 gives 10,
    // 672 gives 11.
    glyph.advance = static_cast<std::int32_t>((face->glyph->advance.x + 32) >> 6);
    glyph.pixels.reserve(std::size_t{bitmap.width} * bitmap.rows);
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        for (unsigned x = 0; x < bitmap.width; ++x) {
            // One-bit bitmaps hold eight pixels to a byte with the leftmost in the highest bit,
            // and are widened to 0 or 255. The coverage then scales the ink's alpha: coverage 200
            // with an ink alpha of 128 gives 100.
            const unsigned coverage =
                bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : row[x];
            glyph.pixels.push_back(
                {ink.red, ink.green, ink.blue, static_cast<std::uint8_t>((coverage * ink.alpha + 127) / 255)});
        }
    }
    return glyph;
}

// The pixel size whose capital letters are `capHeight` rows tall, as near as
// the face allows.
std::uint32_t sizeForCapHeight(FT_Face face, std::uint32_t capHeight, std::uint32_t cellHeight) {
    // Renders H at growing sizes and keeps the one whose row count comes nearest. For a cap height
    // of 12, if size 15 gives 11 rows, 16 and 17 give 12 and 18 gives 13, the answer is 16. The
    // cell height is the answer when the cap height is 0 or the face has no usable H.
    std::uint32_t best = cellHeight, bestError = UINT32_MAX;
    for (std::uint32_t size = 1; size <= 2 * cellHeight + 8 && capHeight > 0; ++size) {
        // A face with fixed bitmap sizes can refuse a size and accept a later one, so a refusal
        // does not end the search.
        if (FT_Set_Pixel_Sizes(face, 0, size) != 0) continue;
        const FT_UInt index = FT_Get_Char_Index(face, 'H');
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            break;
        const std::uint32_t rows = face->glyph->bitmap.rows;
        const std::uint32_t error = rows > capHeight ? rows - capHeight : capHeight - rows;
        // Strictly less, so the smallest of several equally good sizes is kept.
        if (error < bestError) {
            best = size;
            bestError = error;
        }
        // Larger sizes are expected to move further away, so the search ends at the first H that
        // is too tall.
        if (rows > capHeight) break;
    }
    return best;
}

Expected<GlyphSourceResult> fromOutlineFont(const std::filesystem::path& source, const std::string& bytes,
                                            const GlyphLayout& layout, const FontLooks& looks,
                                            const GlyphSourceOptions& options) {
    const std::string name = source.string();
    if (options.chars.empty())
        return runFailure(name +
                          " is a TrueType or OpenType font: --chars TEXT or --chars @FILE names the characters "
                          "to take from it");
    Expected<std::vector<std::uint32_t>> codes = requestedCharacters(options.chars);
    if (!codes) return codes.failure();
    FreeTypeFace face;
    if (MaybeFailure failure = face.open(name, bytes)) return *failure;
    // All codes are checked before anything is rendered, so one message can list the characters
    // that do not fit and another those the face lacks.
    std::vector<std::string> beyond, missing;
    for (const std::uint32_t code : *codes) {
        if (code > largestCharacterCode)
            beyond.push_back(named(code));
        else if (FT_Get_Char_Index(face.face(), code) == 0)
            missing.push_back(named(code));
    }
    auto list = [](const std::vector<std::string>& items) {
        std::string text;
        for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
        return text;
    };
    if (!beyond.empty())
        return runFailure("the font's character codes are 16-bit, so " + list(beyond) +
                          (beyond.size() == 1 ? " does" : " do") + " not fit");
    if (!missing.empty()) return runFailure(name + " has no glyph for " + list(missing));
    std::vector<std::string> notes;
    std::uint32_t size = options.pixelSize.value_or(0);
    // A size of 0 counts as not given and is worked out from the cap height.
    if (size == 0) {
        size = sizeForCapHeight(face.face(), looks.capHeight, layout.cellHeight);
        notes.push_back(name + " rendered at " + std::to_string(size) + " pixels, which gives its capital H " +
                        (looks.capHeight > 0 ? "the font's cap height of " + std::to_string(looks.capHeight) + " pixels"
                                             : std::string("the nearest cap height to the cell's")) +
                        " (--size PX renders at another)");
    }
    // Needed after a search as well: sizeForCapHeight leaves the face at the last size it tried,
    // which may not be the one it returned.
    if (FT_Set_Pixel_Sizes(face.face(), 0, size) != 0)
        return runFailure("cannot render " + name + " at " + std::to_string(size) + " pixels");
    Placement placement;
    for (const std::uint32_t code : *codes) {
        std::optional<SourceGlyph> glyph = renderCode(face.face(), code, looks.ink);
        if (!glyph) return runFailure("FreeType cannot render " + named(code) + " of " + name);
        place(*glyph, layout, looks, placement);
    }
    return finish(placement, std::move(notes));
}

}  // namespace

bool looksLikeOutlineFont(std::string_view bytes) {
    // The first tag contains zero bytes, so its length is given; built from the bare literal it
    // would end at the first of them and be empty.
    static constexpr std::string_view magics[] = {std::string_view("\0\1\0\0", 4), "OTTO", "true", "ttcf", "typ1"};
    for (const std::string_view magic : magics)
        if (bytes.substr(0, 4) == magic) return true;
    return false;
}

FontLooks measureFontLooks(const FontContents& font, const GlyphLayout& layout, const PixelImage& image,
                           const GlyphSourceOptions& options) {
    FontLooks looks;
    // The ground: the most common pixel, over at most about a million of them.
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    // At least 1, so that the loop advances on small images. A 4096 by 4096 image has 16 times
    // 2^20 pixels and is sampled at each sixteenth.
    const std::uint64_t step = std::max<std::uint64_t>(1, pixels / (1u << 20));
    std::unordered_map<std::uint32_t, std::uint32_t> counts;
    for (std::uint64_t i = 0; i < pixels; i += step)
        ++counts[packed(
            pixelAt(image, static_cast<std::uint32_t>(i % image.width), static_cast<std::uint32_t>(i / image.width)))];
    std::uint32_t bestCount = 0;
    for (const auto& [value, count] : counts) {
        // The hash map has no fixed order, so equal counts are settled by the smaller packed
        // value; otherwise the ground could differ between builds.
        if (count > bestCount || (count == bestCount && value < packed(looks.ground))) {
            looks.ground = unpacked(value);
            bestCount = count;
        }
    }

    // The baseline: the row below the lowest ink of letters and digits that
    // stand on it; the cap height: the ink rows of capitals above it.
    std::map<std::uint32_t, std::uint32_t> bottoms, tops;
    std::uint32_t measured = 0;
    std::vector<RgbaPixel> inkSeen;
    int farthest = 0;
    for (const char c : baselineCharacters) {
        const std::int32_t glyph = font.codeMapRegistry.findGlyphIndex(static_cast<std::uint16_t>(c));
        // A negative index means the font's maps do not answer this character, and it is left out
        // of the measurement.
        if (glyph < 0) continue;
        const std::optional<CellPlace> cell = cellOfGlyph(layout, image, static_cast<std::uint32_t>(glyph));
        if (!cell) continue;
        std::optional<std::uint32_t> top, bottom;
        for (std::uint32_t y = 0; y < layout.cellHeight; ++y) {
            for (std::uint32_t x = 0; x < layout.cellWidth; ++x) {
                const RgbaPixel p = pixelAt(image, cell->x + x, cell->y + y);
                const int d = distance(p, looks.ground);
                if (d < inkDistance) continue;
                if (!top) top = y;
                // One past the lowest ink row, so the value can serve as the baseline row without
                // further change.
                bottom = y + 1;
                farthest = std::max(farthest, d);
                inkSeen.push_back(p);
            }
        }
        // A mapped glyph with an empty cell tells nothing about the baseline and is not counted in
        // `measured`.
        if (!bottom) continue;
        ++measured;
        ++bottoms[*bottom];
        if (capitalCharacters.find(c) != std::string_view::npos) ++tops[*top];
    }
    // The most frequent value and not the lowest, so a few letters that dip a row deeper do not
    // shift it. If 30 letters end at row 20 and 9 at row 21, the baseline is 20.
    const std::uint32_t measuredBaseline = mostCommon<std::uint32_t>(bottoms, layout.cellHeight);
    if (options.baseline) {
        looks.baseline = *options.baseline;
        looks.baselineHow = "--baseline gives it";
    } else {
        looks.baseline = measuredBaseline;
        looks.baselineHow = measured == 0 ? "no letter or digit of the font shows ink; the cell's bottom"
                                          : "the row below the lowest ink most of " + std::to_string(measured) +
                                                " letters and digits without descenders share";
    }
    const std::uint32_t capTop = mostCommon<std::uint32_t>(tops, looks.baseline);
    // Measured from the font's own baseline even when --baseline gives another, since both ends
    // must come from the same letters: tops at row 4 and a measured baseline of 16 give 12.
    looks.capHeight = capTop < measuredBaseline ? measuredBaseline - capTop : 0;

    // The ink: the most common of the pixels nearly as far from the ground as any.
    std::map<std::uint32_t, std::uint32_t> inkCounts;
    // Keeps pixels at nine tenths of the greatest distance or more, so that blended edge pixels do
    // not outvote the full ink. With a farthest distance of 765 the limit falls at 689.
    for (const RgbaPixel p : inkSeen)
        if (distance(p, looks.ground) * 10 >= farthest * 9) ++inkCounts[packed(p)];
    looks.ink = options.ink.value_or(unpacked(mostCommon<std::uint32_t>(inkCounts, packed({255, 255, 255, 255}))));

    std::map<std::uint32_t, std::uint32_t> offsets;
    // The second bound keeps the 16-bit cast from wrapping round to entries already counted.
    for (std::uint32_t glyph = 0; glyph <= layout.lastGlyph && glyph < 65536; ++glyph)
        if (const std::optional<WidthEntry> entry = font.widthTable.entryAt(static_cast<std::uint16_t>(glyph)))
            ++offsets[entry->leftOffset];
    // The usual pen position in a cell, used by place for characters whose source gives none; 0
    // when the font has no width entries.
    looks.leftOffset = mostCommon<std::uint32_t>(offsets, 0);
    return looks;
}

Expected<GlyphSourceResult> readGlyphSource(const std::filesystem::path& source, const GlyphLayout& layout,
                                            const FontLooks& looks, const GlyphSourceOptions& options) {
    const std::string name = source.string();
    std::string bytes;
    std::uintmax_t size = 0;
    // The whole file is read before its kind is known, so the outline font limit holds for
    // descriptors as well.
    switch (readWholeFile(source, largestOutlineFontBytes, bytes, size)) {
    case WholeFileOutcome::read:
        break;
    case WholeFileOutcome::missing:
        return runFailure("cannot add from " + name + ": no such file");
    case WholeFileOutcome::notRegular:
        return runFailure("cannot add from " + name + ": not a regular file");
    case WholeFileOutcome::tooLarge:
        return runFailure("cannot add from " + name + ": a file of more than " +
                          std::to_string(largestOutlineFontBytes) + " bytes");
    case WholeFileOutcome::unreadable:
        return runFailure("cannot read " + name);
    }
    // The bytes decide, not the file's extension. From here on --chars and the pixel size matter
    // to outline fonts alone, and onlyCodes to descriptors alone.
    if (looksLikeOutlineFont(bytes)) return fromOutlineFont(source, bytes, layout, looks, options);
    if (!looksLikeBmfontDescriptor(bytes))
        return runFailure(name + " is neither a bitmap-font descriptor nor a TrueType or OpenType font");
    return fromDescriptor(source, bytes, layout, looks, options.onlyCodes);
}

}  // namespace fontsheet
