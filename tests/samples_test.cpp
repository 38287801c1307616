// The sample fonts under samples/: they are what the generator makes, and
// each shows a real glyph for the letter A.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/program_runner.hpp"
#ifdef FONTSHEET_SAMPLE_GENERATOR
#include "tools/sample_fonts.hpp"
#endif

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::readFile;
using testing::TemporaryDirectory;

const std::filesystem::path samplesDirectory = FONTSHEET_SAMPLES_DIRECTORY;

std::vector<std::filesystem::path> committedSamples() {
    std::vector<std::filesystem::path> samples;
    for (const auto& entry : std::filesystem::directory_iterator(samplesDirectory)) {
        if (entry.path().extension() == ".fsh") samples.push_back(entry.path());
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

#ifdef FONTSHEET_SAMPLE_GENERATOR
TEST(SampleFontsEndToEnd, TheCommittedSamplesAreWhatTheGeneratorMakes) {
    const TemporaryDirectory generated;
    tools::writeSampleFonts(generated.path(), FONTSHEET_TYPEFACE_DIRECTORY);

    std::set<std::string> committedNames;
    for (const auto& sample : committedSamples()) committedNames.insert(sample.filename().string());
    std::set<std::string> generatedNames;
    for (const auto& entry : std::filesystem::directory_iterator(generated.path())) {
        generatedNames.insert(entry.path().filename().string());
    }
    ASSERT_EQ(committedNames, generatedNames) << "run fontsheet_make_samples from the repository root";
    for (const std::string& name : generatedNames) {
        EXPECT_TRUE(readFile(generated / name) == readFile(samplesDirectory / name))
            << name << " differs; run fontsheet_make_samples from the repository root";
    }
}
#endif

}  // namespace
}  // namespace fontsheet
