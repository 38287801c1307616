#pragma once
// The DDS image ("out.dds" or the name given) as one sink among the outputs:
// every glyph block's image is written band by band into a temporary file
// that takes the image's name only once complete.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "files/replacement_file.hpp"
#include "glyphs/decoded_sheets.hpp"

namespace fontsheet {

// What this run's glyph blocks did to the DDS image.
struct DdsImageRecord {
    std::filesystem::path path{"out.dds"};
    unsigned written = 0;  // images put in place
    unsigned failed = 0;  // images that could not be created, written or renamed
};

class DdsImageSink final : public SheetSink {
public:
    explicit DdsImageSink(std::filesystem::path path = "out.dds");

    void beginImage(const DecodedImageInfo& image) override;
    bool takesBands() const override { return writing_; }
    void addBand(std::uint32_t firstRow, std::uint32_t rowCount, std::span<const std::uint8_t> bytes) override;
    // The first failure of an image is told here, after what the payload's
    // reading had to say.
    void endImage(bool complete) override;
    void imageLost(const DecodedImageInfo& image) override;

    const DdsImageRecord& record() const { return record_; }

private:
    void write(std::span<const std::uint8_t> bytes);

    DdsImageRecord record_;
    std::optional<ReplacementFile> file_;  // the image being written
    std::string prefix_;
    std::string failure_;
    std::uint64_t paddingBytes_ = 0;
    bool writing_ = false;
};

}  // namespace fontsheet
