/*
 * Prints through the report stream's free functions and compares the captured text, then checks
 * the big-endian readers on fixed bytes. The number base and the field width are state the print
 * calls share, so a test sets them first and prints afterwards. A ReportCapture must exist before
 * anything is printed, since its text() is what the checks read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/big_endian.hpp"
#include "common/report_stream.hpp"
#include "support/report_capture.hpp"

namespace fontsheet {
namespace {

using testing::ReportCapture;

// The value is 64 bits wide so one table can hold both 4294967295 and -2147483648; the test
// narrows it to 32 bits at the call.
struct NumberCase {
    NumberBase base;
    bool widthTwo;
    bool isSigned;
    std::int64_t value;
    const char* printed;
};

TEST(ReportStream, PrintsNumbersByBaseWidthAndSign) {
    const NumberCase cases[] = {
        {NumberBase::decimal, false, false, 0, "0"},
        {NumberBase::decimal, false, false, 4294967295, "4294967295"},
        {NumberBase::hexadecimal, false, false, 0x1ff, "1ff"},
        {NumberBase::hexadecimal, false, false, 0xDEADBEEF, "deadbeef"},
        {NumberBase::decimal, false, true, -1, "-1"},
        {NumberBase::decimal, false, true, std::numeric_limits<std::int32_t>::min(), "-2147483648"},
        {NumberBase::hexadecimal, false, true, -1, "ffffffff"},
        {NumberBase::hexadecimal, false, true, -6, "fffffffa"},
        {NumberBase::decimal, true, false, 0, " 0"},
        {NumberBase::decimal, true, false, 8, " 8"},
        {NumberBase::decimal, true, false, 10, "10"},
        {NumberBase::decimal, true, false, 255, "255"},
        {NumberBase::hexadecimal, true, false, 10, " a"},
        {NumberBase::hexadecimal, true, false, 255, "ff"},
        {NumberBase::decimal, true, true, -5, "-5"},
    };
    for (const NumberCase& c : cases) {
        ReportCapture capture;
        if (c.base == NumberBase::hexadecimal) switchToHexadecimal();
        if (c.widthTwo) setFieldWidth2();
        if (c.isSigned) {
            // Negative numbers keep their sign in decimal but print as two's complement in
            // hexadecimal: -6 gives 2^32 - 6, "fffffffa".
            printSigned(static_cast<std::int32_t>(c.value));
        } else {
            printUnsigned(static_cast<std::uint32_t>(c.value));
        }
        EXPECT_EQ(capture.text(), c.printed) << "value " << c.value;
    }
}

TEST(ReportStream, FieldWidthAppliesToTheNextNumberOnly) {
    ReportCapture capture;
    // The pending width outlives the "(" printed in between and is used up by the 1, so the 2
    // comes out unpadded.
    setFieldWidth2();
    printText("(");
    printUnsigned(1);
    printText(", ");
    printUnsigned(2);
    printText(")");
    endLine();
    EXPECT_EQ(capture.text(), "( 1, 2)\n");
}

TEST(ReportStream, BasePersistsUntilSwitchedAndResetsToDecimal) {
    {
        ReportCapture capture;
        EXPECT_EQ(currentBase(), NumberBase::decimal);
        switchToHexadecimal();
        printUnsigned(255);
        printText(" ");
        printUnsigned(16);
        switchToDecimal();
        printText(" ");
        printUnsigned(16);
        EXPECT_EQ(capture.text(), "ff 10 16");
        // Leaves the base hexadecimal on purpose, so that the decimal base seen by the next
        // capture can only come from a reset.
        switchToHexadecimal();
    }
    ReportCapture fresh;
    EXPECT_EQ(currentBase(), NumberBase::decimal);
}

TEST(BigEndian, ConvertsFieldsToHostOrder) {
    const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(readBigEndian16(bytes), 0x1234);
    EXPECT_EQ(readBigEndian32(bytes), 0x12345678u);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((BigEndian16{{0xff, 0xfe}}.value()), 0xfffe);
    EXPECT_EQ((BigEndian32{{0x80, 0, 0, 1}}.value()), 0x80000001u);
}

}  // namespace
}  // namespace fontsheet
