#include "installhelper/executables/ZEXOSlices.h"
#include "tests/installhelper/executables/XOTestFiles.h"
#include "tools/xosign/XOBuilder.h"

#include <gtest/gtest.h>

namespace {

using platform::Data;

struct Walk {
    bool result = false;
    std::vector<int32_t> cpuSubtypes; // of each slice handed out
};

Walk walk(const std::string& path, int stopAfter = -1) {
    Walk w;
    w.result = ZEXOIterateSlicesAtPath(path.c_str(), [&](const ZEXOFatArch*, std::span<const uint8_t> slice) {
        w.cpuSubtypes.push_back(int32_t(ZEXOReadWord(slice, 8)));
        return int(w.cpuSubtypes.size()) != stopAfter;
    });
    return w;
}

Data slice(uint32_t subtype, bool is64 = false) {
    return xosign::buildSlice(xosign::sliceLayout(12, subtype, is64));
}

TEST(ZEXOSlicesTest, BoundsAreCheckedBeforeReading) {
    xotest::XOFiles files;
    Data fat = xosign::buildXO({xosign::sliceLayout(12, 9, false), xosign::sliceLayout(12, 12, true)});
    Data offsetAtEnd = fat;
    xosign::setFatArchOffset(offsetAtEnd, 1, uint32_t(fat.size()));
    Data offsetBeforeEnd = fat;
    xosign::setFatArchOffset(offsetBeforeEnd, 1, uint32_t(fat.size() - 1));
    Data tableOnly = xosign::fatRepeating(slice(9), 3);
    tableOnly.resize(8 + 3 * 20);
    Data short64 = slice(9, true);
    short64.resize(28);
    struct Case {
        const char* name;
        Data bytes;
        bool result;
        size_t slices;
        const char* message;
    } cases[] = {
        {"eight bytes", Data{0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 1}, false, 0,
         "is not a valid xo (too small to contain a valid header)"},
        {"1,025 archs", xosign::fatRepeating(slice(9), 1025), false, 0,
         "Number of fat archs 1025 exceeds the maximum 1024"},
        {"1,024 archs", xosign::fatRepeating(slice(9), 1024), true, 1024, nullptr},
        {"arch table reaching the end", tableOnly, false, 0, "File is not large enough to contain 3 fat arch headers"},
        {"offset at the end of the file", offsetAtEnd, false, 1,
         "Fat arch 1 in "},
        {"offset just before the end", offsetBeforeEnd, false, 1,
         "Failed to read xo header and load commands in "},
        {"commands ending at the end of the file", xosign::headerAndCommandsOnly(slice(9)), false,
         0, "File is not large enough to contain commands with length"},
        {"28 bytes after a 64-bit magic", short64, false, 0, "Got 64-bit magic but didn't read size of 64-bit xo header"},
        {"a text file", Data(40, 'x'), false, 0, "Unknown binary with magic 0x78787878"},
        {"thin", slice(9), true, 1, nullptr},
        {"fat", fat, true, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.clearLog();
        Walk w = walk(files.write("file", c.bytes));
        EXPECT_EQ(w.result, c.result);
        EXPECT_EQ(w.cpuSubtypes.size(), c.slices);
        if (c.message) {
            EXPECT_TRUE(files.logged(c.message));
        }
    }
}

TEST(ZEXOSlicesTest, CommandSpaceAndSizeLimits) {
    xotest::XOFiles files;
    Data tooFewBytes = slice(9);
    tooFewBytes[16] = 200; // 200 commands cannot fit in the commands' size
    Data huge = slice(9);
    huge[20] = 0xFF, huge[21] = 0xFF, huge[22] = 0xFF, huge[23] = 0x7F; // + header > 2^31 - 1
    EXPECT_FALSE(walk(files.write("few", tooFewBytes)).result);
    EXPECT_TRUE(files.logged("is greater than indicated size of commands"));
    EXPECT_FALSE(walk(files.write("huge", huge)).result);
    EXPECT_TRUE(files.logged("Size of xo_header + load commands is greater than SSIZE_MAX"));
    EXPECT_FALSE(walk(files.dir().file("missing")).result);
    EXPECT_TRUE(files.logged("Failed to open xo file at "));
}

TEST(ZEXOSlicesTest, CallbackStopsOnlyFatWalks) {
    xotest::XOFiles files;
    Walk thin = walk(files.write("thin", slice(9)), 1);
    EXPECT_TRUE(thin.result);
    EXPECT_EQ(thin.cpuSubtypes.size(), 1u);
    Data fat = xosign::buildXO({xosign::sliceLayout(12, 9, false), xosign::sliceLayout(12, 12, false),
                                xosign::sliceLayout(12, 11, true)});
    Walk stopped = walk(files.write("fat", fat), 2);
    EXPECT_TRUE(stopped.result);
    EXPECT_EQ(stopped.cpuSubtypes, (std::vector<int32_t>{9, 12}));
}

TEST(ZEXOSlicesTest, HighestSdkVersionOfAnySlice) {
    xotest::XOFiles files;
    auto low = xosign::sliceLayout(12, 9, false), high = xosign::sliceLayout(12, 12, true);
    low.sdkVersion = 0x00040000;
    high.sdkVersion = 0x00060100;
    EXPECT_EQ(ZEXOMaxSDKVersionAtPath(files.write("two", xosign::buildXO({high, low})).c_str()),
              0x00060100u);
    EXPECT_EQ(ZEXOMaxSDKVersionAtPath(files.write("two", xosign::buildXO({low, high})).c_str()),
              0x00060100u);

    // No version command at all (ours renumbered to one the loader does not read).
    Data none = xosign::buildSlice(low);
    for (size_t at = 28; at + 8 <= none.size(); at += 4)
        if (ZEXOReadWord(none, at) == 0x30 && ZEXOReadWord(none, at + 4) == 16) {
            none[at] = 0x32;
            break;
        }
    EXPECT_EQ(ZEXOMaxSDKVersionAtPath(files.write("none", none).c_str()), 0u);
    EXPECT_TRUE(files.logged("Failed to get SDK version from slice in "));
    EXPECT_EQ(ZEXOMaxSDKVersionAtPath(files.write("bad", Data(40, 'x')).c_str()), 0u);
    EXPECT_TRUE(files.logged("Failed to iterate xo file at "));
}

} // namespace
