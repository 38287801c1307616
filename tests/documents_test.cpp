// The documents show the program as it is: the report that README's and the
// manual page's "Reading the report" sections annotate line by line is the
// report the program prints for that sample.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_runner.hpp"

namespace fontsheet {
namespace {

std::string textOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text between the first line `open` and the next line `close` after the
// line `heading`; "" when there is none.
std::string blockAfter(const std::string& text, const std::string& heading, const std::string& open,
                       const std::string& close) {
    const std::size_t section = text.find("\n" + heading + "\n");
    if (section == std::string::npos) return {};
    const std::size_t start = text.find("\n" + open + "\n", section);
    if (start == std::string::npos) return {};
    const std::size_t body = start + open.size() + 2;
    const std::size_t end = text.find("\n" + close + "\n", body - 1);
    return end == std::string::npos ? std::string{} : text.substr(body, end + 1 - body);
}

TEST(Documents, TheAnnotatedReportIsTheSamplesReport) {
    const testing::TemporaryDirectory directory;
    std::filesystem::create_directory(directory / "samples");
    std::filesystem::copy_file(std::filesystem::path(FONTSHEET_SAMPLES_DIRECTORY) / "rgb565.fsh",
                               directory / "samples" / "rgb565.fsh");
    const testing::ProgramRun run = testing::runProgram({"-n", "samples/rgb565.fsh"}, directory.path());
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_NE(run.standardOutput, "");
    EXPECT_EQ(blockAfter(textOf(FONTSHEET_README), "## Reading the report", "```", "```"), run.standardOutput)
        << "README.md";
    EXPECT_EQ(blockAfter(textOf(FONTSHEET_MANUAL_PAGE), ".SH READING THE REPORT", ".EX", ".EE"), run.standardOutput)
        << "the manual page";
}

}  // namespace
}  // namespace fontsheet
