#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/file_stream.hpp"
#include "support/program_runner.hpp"

namespace fontsheet {
namespace {

// Every seek and read gives what the standard library's file stream gives on
// the same file: the bytes, the counts, the positions and the end-of-file
// state, across the buffer's edges, beyond the end and with reads larger
// than the buffer.
TEST(FileStream, ReadsAndSeeksAsTheStandardFileStreamDoes) {
    const testing::TemporaryDirectory directory;
    const auto path = directory / "font.bin";
    std::mt19937 random(7);
    testing::Bytes bytes(300000);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    testing::writeFile(path, bytes);

    std::ifstream expected(path, std::ios::binary);
    FileInputStream actual(std::fopen(path.string().c_str(), "rb"), bytes.size());
    std::vector<char> expectedBytes(200000);
    std::vector<char> actualBytes(200000);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        switch (random() % 5) {
        case 0: {
            const auto to = static_cast<std::streamoff>(random() % (bytes.size() + 100));
            expected.clear();
            actual.clear();
            expected.seekg(to, std::ios::beg);
            actual.seekg(to, std::ios::beg);
            break;
        }
        case 1: {
            const auto back = -static_cast<std::streamoff>(random() % 70000);
            expected.clear();
            actual.clear();
            expected.seekg(back, std::ios::end);
            actual.seekg(back, std::ios::end);
            break;
        }
        case 2: {
            const auto by = static_cast<std::streamoff>(random() % 20000) - 10000;
            expected.seekg(by, std::ios::cur);
            actual.seekg(by, std::ios::cur);
            break;
        }
        default: {
            // Mostly small reads, as the block readers make, sometimes a band.
            const auto count = static_cast<std::streamsize>(random() % 4 == 0 ? random() % 200000 : random() % 64);
            expected.read(expectedBytes.data(), count);
            actual.read(actualBytes.data(), count);
            ASSERT_EQ(actual.gcount(), expected.gcount());
            ASSERT_TRUE(std::equal(actualBytes.begin(), actualBytes.begin() + actual.gcount(), expectedBytes.begin()));
            break;
        }
        }
        ASSERT_EQ(actual.eof(), expected.eof());
        ASSERT_EQ(actual.fail(), expected.fail());
        ASSERT_EQ(actual.tellg(), expected.tellg());
    }
}

}  // namespace
}  // namespace fontsheet
