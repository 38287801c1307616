#pragma once
// Walks an in-memory font and lets a test look at the process-wide state the
// readers filled before it is reset.

#include <functional>
#include <string>

#include "support/font_writer.hpp"

namespace fontsheet::testing {

// Returns the report; `inspect` runs after the walk, before the state is reset.
std::string walkInMemoryThen(const Bytes& font, const std::function<void()>& inspect);

}  // namespace fontsheet::testing
