#pragma once
// The bitmap-font export: one PNG page per glyph sheet and a text descriptor
// placing every mapped character on them.

#include <cstdint>
#include <filesystem>
#include <string>

#include "bmfont/bmfont_descriptor.hpp"
#include "bmfont/bmfont_schema.hpp"
#include "common/failure.hpp"
#include "common/font_contents.hpp"
#include "common/format_limits.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "png/streamed_pngs.hpp"

namespace fontsheet {

// "NAME_<page>.png" beside `descriptor`, NAME being its name without the
// extension.
std::filesystem::path bmfontPagePath(const std::filesystem::path& descriptor, std::uint32_t page);

struct BmfontRequest {
    std::filesystem::path path;  // the descriptor
    std::string faceName;
    bool unicodeCodes = false;  // the font's codes are Unicode code points
    BmfontOptions options;
};

// The descriptor's form: the one `options` ask for, else the XML form for a
// name ending in .xml (any case) and text for any other.
BmfontForm bmfontFormOf(const std::filesystem::path& descriptor, const BmfontOptions& options);

// The largest atlas page, in pixels down: a descriptor's coordinates hold 0
// to 65535.
inline constexpr std::uint32_t largestBmfontAtlasHeight = 65535;

// The number of pages of `info`'s sheets: one a sheet, or one atlas.
std::uint32_t bmfontPageCount(const DecodedImageInfo& info, const BmfontOptions& options);

// Why the pages of `info`'s sheets cannot go with `descriptor` (too many of
// them, an atlas too tall, names the descriptor cannot hold); nothing when
// they can.
MaybeFailure bmfontPagesProblem(const std::filesystem::path& descriptor, const DecodedImageInfo& info,
                                const BmfontOptions& options);

// Puts the pages streamed for the last complete image in place, in order,
// then writes the descriptor of the font's characters on the image's grid
// through a temporary file
// renamed when complete. Notes on characters that could not be placed go to standard
// error. The failure when the font gives no bitmap font (no character inside
// its page, too many pages) or something could not be written: the
// descriptor is then left as it was (pages renamed before a failure stay,
// each one whole; none is renamed when one could not be written).
MaybeFailure writeBmfont(const BmfontRequest& request, StreamedFiles& pages, const FontContents& font);

}  // namespace fontsheet
