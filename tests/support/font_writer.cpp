/*
 * Assembles font files in memory by appending to one byte vector, with helpers that write integers
 * high byte first.
 */
#include "support/font_writer.hpp"

#include <random>
#include <stdexcept>

namespace fontsheet::testing {

Bytes randomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    // Keeps the low eight bits of each draw. The standard fixes this generator's sequence, so a
    // seed gives the same bytes on every platform.
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

void appendBigEndian16(Bytes& bytes, std::uint32_t value) {
    // Only the low 16 bits are kept: 0x12345 is written as 0x23, 0x45.
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void appendBigEndian32(Bytes& bytes, std::uint32_t value) {
    appendBigEndian16(bytes, value >> 16);
    appendBigEndian16(bytes, value & 0xffff);
}

void appendBytes(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

FontWriter::FontWriter() {
    const std::string_view fileHeader = "FSHTtest";
    // The name fills the first eight bytes and the other 24 stay zero.
    bytes_.assign(32, 0);
    for (std::size_t i = 0; i < fileHeader.size(); ++i) bytes_[i] = static_cast<std::uint8_t>(fileHeader[i]);
}

FontWriter& FontWriter::block(std::string_view tag, const Bytes& body, std::optional<std::uint32_t> blockSize) {
    if (tag.size() != 4) throw std::invalid_argument("a tag is four bytes");
    appendBytes(bytes_, bytesOf(tag));
    // The size includes the tag and this field, so a four-byte body gives 12. A given size changes
    // only the field; the body is still appended whole.
    appendBigEndian32(bytes_, blockSize.value_or(static_cast<std::uint32_t>(8 + body.size())));
    appendBytes(bytes_, body);
    return *this;
}

FontWriter& FontWriter::raw(const Bytes& bytes) {
    appendBytes(bytes_, bytes);
    return *this;
}

}  // namespace fontsheet::testing
