/*
 * Bounded reads and size queries on a stream: failures come back as short or zero counts, not
 * exceptions of their own.
 */
#include "files/stream_reading.hpp"

namespace fontsheet {

std::size_t readUpTo(std::istream& in, void* destination, std::size_t count) {
    if (count == 0 || !in.good()) return 0;
    in.read(static_cast<char*>(destination), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount());
}

StreamExtent streamExtent(std::istream& in) {
    in.clear();
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1)) return {0, 0};
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    // A failed tellg leaves failbit set, and seekg does nothing on a failed stream, so the flags
    // are cleared before the return to `here`.
    in.clear();
    in.seekg(here);
    const auto position = static_cast<std::uint64_t>(std::streamoff(here));
    if (end == std::istream::pos_type(-1) || end < here) return {0, position};
    return {static_cast<std::uint64_t>(end - here), static_cast<std::uint64_t>(std::streamoff(end))};
}

}  // namespace fontsheet
