#pragma once
// Builds font files for tests: the 32-byte file header, then blocks of any tag
// and size, with big-endian fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fontsheet::testing {

using Bytes = std::vector<std::uint8_t>;

void appendBigEndian16(Bytes& bytes, std::uint32_t value);
void appendBigEndian32(Bytes& bytes, std::uint32_t value);
void appendBytes(Bytes& bytes, const Bytes& more);
Bytes bytesOf(std::string_view text);
// `count` pseudo-random bytes, the same for the same seed: payloads that do
// not compress.
Bytes randomBytes(std::size_t count, std::uint32_t seed);

class FontWriter {
public:
    FontWriter();  // the 32-byte file header, which the program never reads

    // A block: `tag` (exactly four bytes, zeros allowed), then `body`. The
    // block size field is 8 + body size unless `blockSize` is given.
    FontWriter& block(std::string_view tag, const Bytes& body = {},
                      std::optional<std::uint32_t> blockSize = std::nullopt);
    // Bytes appended as they are: partial headers, trailing garbage.
    FontWriter& raw(const Bytes& bytes);

    std::size_t size() const { return bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }
    std::string str() const { return {bytes_.begin(), bytes_.end()}; }

private:
    Bytes bytes_;
};

}  // namespace fontsheet::testing
