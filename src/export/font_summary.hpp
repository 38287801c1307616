#pragma once
// The summary that --info prints in place of the report: the facts a person
// asks first, one "key: value" line each, in a fixed order, every key always
// there ("none" where the font has nothing to say), so that a script can
// read it as well.

#include <istream>
#include <string>

#include "common/font_contents.hpp"

namespace fontsheet {

// Reads the font's blocks again (a seekable stream) and the run's width
// table, maps and layout, which the walk has filled; every line ends in "\n".
std::string fontSummary(std::istream& font, const FontContents& contents, const std::string& fontName);

}  // namespace fontsheet
