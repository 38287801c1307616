#pragma once
// The fields of a bitmap-font descriptor, line by line: what each holds, the
// range a reader takes, and what the export writes where the font has no
// value of its own. The writer, the reader and the import all read these
// rows, so their names, ranges and values cannot drift apart.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/format_limits.hpp"

namespace fontsheet {

// largestBmfontPageCount and largestCharacterCode stand with the format's
// other limits.
inline constexpr std::int64_t largestBmfontCoordinate = 65535;
inline constexpr std::int64_t smallestBmfontOffset = -32768;
inline constexpr std::int64_t largestBmfontOffset = 32767;
// Kerning pairs name Unicode code points, which may lie past the font's codes.
inline constexpr std::int64_t largestCodePoint = 0x10ffff;

enum class FieldKind { number, text, numberList };

struct BmfontField {
    std::string_view name;
    FieldKind kind;
    std::int64_t least;
    std::int64_t most;
    std::size_t listLength;  // numbers in a numberList
    bool required;  // a reader refuses a line without it
    // What the export writes for a field the font has no value for; nullptr
    // for a field whose value is the font's own.
    const char* exported;
    bool written;  // whether the export writes the field at all
};

namespace bmfont_fields {
constexpr BmfontField number(std::string_view name, std::int64_t least, std::int64_t most, bool required,
                             const char* exported = nullptr, bool written = true) {
    return {name, FieldKind::number, least, most, 0, required, exported, written};
}
constexpr BmfontField text(std::string_view name, bool required, const char* exported = nullptr) {
    return {name, FieldKind::text, 0, 0, 0, required, exported, true};
}
constexpr BmfontField list(std::string_view name, std::size_t length, const char* exported) {
    return {name, FieldKind::numberList, 0, 255, length, false, exported, true};
}
}  // namespace bmfont_fields

// In the order the export writes them. Fields other tools write and the
// export does not (outline, the channel fields) are read and not written.
inline constexpr BmfontField bmfontInfoFields[] = {
    bmfont_fields::text("face", false),
    // Some tools write a negative size for "match the character height".
    bmfont_fields::number("size", smallestBmfontOffset, largestBmfontCoordinate, false),
    bmfont_fields::number("bold", 0, 1, false, "0"),
    bmfont_fields::number("italic", 0, 1, false, "0"),
    bmfont_fields::text("charset", false, ""),
    bmfont_fields::number("unicode", 0, 1, false),
    bmfont_fields::number("stretchH", 0, largestBmfontCoordinate, false, "100"),
    bmfont_fields::number("smooth", 0, 1, false, "0"),
    bmfont_fields::number("aa", 0, 255, false, "1"),
    bmfont_fields::list("padding", 4, "0,0,0,0"),
    bmfont_fields::list("spacing", 2, "0,0"),
    bmfont_fields::number("outline", 0, 255, false, "0", false),
};
inline constexpr BmfontField bmfontCommonFields[] = {
    bmfont_fields::number("lineHeight", 0, largestBmfontCoordinate, true),
    bmfont_fields::number("base", 0, largestBmfontCoordinate, true),
    bmfont_fields::number("scaleW", 0, largestBmfontCoordinate, true),
    bmfont_fields::number("scaleH", 0, largestBmfontCoordinate, true),
    bmfont_fields::number("pages", 1, largestBmfontPageCount, true),
    bmfont_fields::number("packed", 0, 1, false, "0"),
    bmfont_fields::number("alphaChnl", 0, 4, false, "0", false),
    bmfont_fields::number("redChnl", 0, 4, false, "0", false),
    bmfont_fields::number("greenChnl", 0, 4, false, "0", false),
    bmfont_fields::number("blueChnl", 0, 4, false, "0", false),
};
// The page id's upper bound is the page count, checked apart.
inline constexpr BmfontField bmfontPageFields[] = {
    bmfont_fields::number("id", 0, largestBmfontPageCount - 1, true),
    bmfont_fields::text("file", true),
};
inline constexpr BmfontField bmfontCharsFields[] = {
    bmfont_fields::number("count", 0, largestCharacterCode + 1, false),
};
inline constexpr BmfontField bmfontCharFields[] = {
    bmfont_fields::number("id", 0, largestCharacterCode, true),
    bmfont_fields::number("x", 0, largestBmfontCoordinate, true),
    bmfont_fields::number("y", 0, largestBmfontCoordinate, true),
    bmfont_fields::number("width", 0, largestBmfontCoordinate, true),
    bmfont_fields::number("height", 0, largestBmfontCoordinate, true),
    bmfont_fields::number("xoffset", smallestBmfontOffset, largestBmfontOffset, true, "0"),
    bmfont_fields::number("yoffset", smallestBmfontOffset, largestBmfontOffset, true, "0"),
    bmfont_fields::number("xadvance", smallestBmfontOffset, largestBmfontOffset, true),
    bmfont_fields::number("page", 0, largestBmfontPageCount - 1, true),
    bmfont_fields::number("chnl", 0, 15, false, "15"),
};
inline constexpr BmfontField bmfontKerningsFields[] = {
    bmfont_fields::number("count", 0, std::int64_t{1} << 32, false),
};
inline constexpr BmfontField bmfontKerningFields[] = {
    bmfont_fields::number("first", 0, largestCodePoint, true),
    bmfont_fields::number("second", 0, largestCodePoint, true),
    bmfont_fields::number("amount", smallestBmfontOffset, largestBmfontOffset, true),
};

// The row of `name` among `fields`; nullptr when there is none.
constexpr const BmfontField* bmfontFieldNamed(std::span<const BmfontField> fields, std::string_view name) {
    for (const BmfontField& field : fields)
        if (field.name == name) return &field;
    return nullptr;
}

// What the export writes for `name` of an info or common line; nullptr when
// the value is the font's own or the field is unknown.
constexpr const char* bmfontExportedValue(std::string_view name) {
    for (const std::span<const BmfontField> fields :
         {std::span<const BmfontField>(bmfontInfoFields), std::span<const BmfontField>(bmfontCommonFields)}) {
        if (const BmfontField* field = bmfontFieldNamed(fields, name)) return field->exported;
    }
    return nullptr;
}

}  // namespace fontsheet
