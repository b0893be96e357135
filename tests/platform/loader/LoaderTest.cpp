#include "platform/loader/Loader.h"
#include "tools/xosign/XOBuilder.h"

#include <gtest/gtest.h>

namespace {

using platform::Data;

// The header and load commands of a built slice, as the XO reader hands them over.
Data headerAndCommands(const Data& slice, bool is64) {
    size_t header = is64 ? 32 : 28;
    uint32_t sizeofcmds = slice[20] | slice[21] << 8 | slice[22] << 16 | uint32_t(slice[23]) << 24;
    return Data(slice.begin(), slice.begin() + long(header + sizeofcmds));
}

void putWord(Data& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + i] = uint8_t(v >> (8 * i));
}

// Position of the first command with this number, in a little-endian image.
size_t commandAt(const Data& image, uint32_t number, bool is64) {
    size_t at = is64 ? 32 : 28;
    while (at + 8 <= image.size()) {
        uint32_t command = image[at] | image[at + 1] << 8 | image[at + 2] << 16 | uint32_t(image[at + 3]) << 24;
        if (command == number)
            return at;
        at += image[at + 4] | image[at + 5] << 8 | image[at + 6] << 16 | uint32_t(image[at + 7]) << 24;
    }
    return 0;
}

TEST(LoaderTest, SdkVersionOfTheFirstVersionCommand) {
    for (bool is64 : {false, true}) {
        SCOPED_TRACE(is64 ? "64-bit" : "32-bit");
        auto layout = xosign::sliceLayout(12, 12, is64);
        layout.sdkVersion = 0x00070200;
        Data image = headerAndCommands(xosign::buildSlice(layout), is64);
        EXPECT_EQ(dyld_get_sdk_version(image), 0x00070200u);

        size_t version = commandAt(image, 0x30, is64);
        ASSERT_NE(version, 0u);
        for (uint32_t other : {0x24u, 0x25u, 0x2Fu}) {
            Data variant = image;
            putWord(variant, version, other);
            EXPECT_EQ(dyld_get_sdk_version(variant), 0x00070200u) << other;
        }
        Data none = image;
        putWord(none, version, 0x32);
        EXPECT_EQ(dyld_get_sdk_version(none), 0u);
        Data shortCommand = image;
        putWord(shortCommand, version + 4, 8);
        EXPECT_EQ(dyld_get_sdk_version(shortCommand), 0u);
        Data pastEnd = image;
        putWord(pastEnd, version + 4, 0x10000);
        EXPECT_EQ(dyld_get_sdk_version(pastEnd), 0u);
        EXPECT_EQ(dyld_get_sdk_version(std::span(image).first(image.size() - 1)), 0u);
    }
}

TEST(LoaderTest, OtherByteOrderIsSwapped) {
    Data image = headerAndCommands(xosign::buildSlice(xosign::sliceLayout(12, 12, false)), false);
    Data swapped = image;
    for (size_t at = 0; at + 4 <= swapped.size(); at += 4)
        std::swap(swapped[at], swapped[at + 3]), std::swap(swapped[at + 1], swapped[at + 2]);
    EXPECT_EQ(dyld_get_sdk_version(swapped), xosign::SliceLayout().sdkVersion);
    EXPECT_EQ(dyld_get_sdk_version(Data(8, 0)), 0u);
}

} // namespace
