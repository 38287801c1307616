#pragma once
// Walks an in-memory font and lets a test look at what the readers filled
// of the font's value before the run state is reset.

#include <functional>
#include <string>

#include "common/font_contents.hpp"
#include "support/font_writer.hpp"

namespace fontsheet::testing {

// Returns the report; `inspect` runs after the walk, before the state is reset.
std::string walkInMemoryThen(const Bytes& font, const std::function<void(const FontContents&)>& inspect);

}  // namespace fontsheet::testing
