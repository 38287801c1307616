#include "tools/stand_in_builders.hpp"

namespace fontsheet::tools {
namespace {

using testing::appendBigEndian16;
using testing::Bytes;

enum : std::uint16_t { i4 = 0, i8 = 1, ia4 = 2, rgb5a3 = 5, cmpr = 14 };

struct TileShape {
    int width;
    int height;
    int sourceBits;  // per texel
    int outputBytes;  // per pixel
};

TileShape tileShapeOf(std::uint16_t format) {
    switch (format) {
        case i4: return {8, 8, 4, 1};
        case i8:
        case ia4: return {8, 4, 8, 1};
        default: return {4, 4, 16, format == rgb5a3 ? 4 : 2};
    }
}

std::uint16_t sourceTexel(std::uint16_t format, const std::uint8_t* pixel) {
    switch (format) {
        case i4: return static_cast<std::uint16_t>(pixel[0] >> 4);
        case i8:
        case ia4: return pixel[0];
        case rgb5a3: {
            const unsigned blue = pixel[0], green = pixel[1], red = pixel[2], alpha = pixel[3];
            if (alpha == 255) return static_cast<std::uint16_t>(0x8000 | ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
            return static_cast<std::uint16_t>(((alpha >> 5) << 12) | ((red >> 4) << 8) | ((green >> 4) << 4) | (blue >> 4));
        }
        default: return static_cast<std::uint16_t>(pixel[0] | (pixel[1] << 8));
    }
}

}  // namespace

Bytes tiledPayload(std::uint16_t format, const Bytes& converted, int width, int height) {
    Bytes payload;
    if (format == cmpr) {
        const int blocksAcross = width / 4;
        for (int tileY = 0; tileY < height / 4; tileY += 2) {
            for (int tileX = 0; tileX < blocksAcross; tileX += 2) {
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const std::uint8_t* block =
                            &converted[static_cast<std::size_t>(((tileY + dy) * blocksAcross + tileX + dx) * 8)];
                        payload.insert(payload.end(), {block[1], block[0], block[3], block[2]});
                        for (int row = 4; row < 8; ++row) {
                            const std::uint8_t b = block[row];
                            payload.push_back(static_cast<std::uint8_t>(((b & 3) << 6) | ((b & 0xC) << 2) |
                                                                        ((b & 0x30) >> 2) | ((b & 0xC0) >> 6)));
                        }
                    }
                }
            }
        }
        return payload;
    }
    const TileShape shape = tileShapeOf(format);
    for (int tileY = 0; tileY < height; tileY += shape.height) {
        for (int tileX = 0; tileX < width; tileX += shape.width) {
            for (int y = 0; y < shape.height; ++y) {
                for (int x = 0; x < shape.width; ++x) {
                    const std::uint8_t* pixel =
                        &converted[static_cast<std::size_t>(((tileY + y) * width + tileX + x) * shape.outputBytes)];
                    const std::uint16_t texel = sourceTexel(format, pixel);
                    if (shape.sourceBits == 4) {
                        if (x % 2 == 0) payload.push_back(static_cast<std::uint8_t>(texel << 4));
                        else payload.back() = static_cast<std::uint8_t>(payload.back() | texel);
                    } else if (shape.sourceBits == 8) {
                        payload.push_back(static_cast<std::uint8_t>(texel));
                    } else {
                        appendBigEndian16(payload, texel);
                    }
                }
            }
        }
    }
    return payload;
}

Bytes widthBlockBody(const std::vector<WidthEntryBytes>& entries) {
    Bytes body;
    appendBigEndian16(body, 0);
    appendBigEndian16(body, static_cast<std::uint32_t>(entries.size() - 1));
    for (const WidthEntryBytes& entry : entries) body.insert(body.end(), {entry.leftOffset, entry.width});
    return body;
}

Bytes mapBlockBody(std::uint16_t method, std::uint16_t firstCode, std::uint16_t lastCode, std::uint16_t entryCount,
                   const Bytes& entries) {
    Bytes body;
    appendBigEndian16(body, method);
    appendBigEndian16(body, firstCode);
    appendBigEndian16(body, lastCode);
    appendBigEndian16(body, entryCount);
    testing::appendBytes(body, entries);
    return body;
}

}  // namespace fontsheet::tools
