#include "installhelper/executables/ZEXOArchitecture.h"
#include "tests/installhelper/executables/XOTestFiles.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"
#include "tools/xosign/XOBuilder.h"

#include <gtest/gtest.h>

namespace {

using platform::Data;

// The match against a device whose kernel runs what a restore leaves: CPU type 12, subtype 12.
class ZEXOArchitectureTest : public simkerneltest::SimKernelTest {
protected:
    xotest::XOFiles files;
};

TEST_F(ZEXOArchitectureTest, MatchesWhenSomeImageRunsHere) {
    auto layout = [](uint32_t subtype, bool is64) { return xosign::sliceLayout(12, subtype, is64); };
    Data swapped = xosign::buildSlice(layout(12, false));
    for (size_t at = 0; at < 28; at += 4)
        std::swap(swapped[at], swapped[at + 3]), std::swap(swapped[at + 1], swapped[at + 2]);
    struct Case {
        const char* name;
        Data bytes;
        int64_t code; // 0: matches
        const char* description;
    } cases[] = {
        {"fat, one runnable", xosign::buildXO({layout(9, false), layout(12, true)}), 0, nullptr},
        {"fat, none runnable", xosign::buildXO({layout(9, false), layout(11, true)}), 15,
         "Failed to find matching arch for FAT input file "},
        {"thin 32-bit", xosign::buildSlice(layout(12, false)), 0, nullptr},
        {"thin 32-bit, other byte order", swapped, 0, nullptr},
        {"thin 64-bit, not runnable", xosign::buildSlice(layout(9, true)), 15,
         "Failed to find matching arch for 64-bit XO input file "},
        {"1,025 archs", xosign::fatRepeating(xosign::buildSlice(layout(12, false)), 1025), 4,
         "Number of fat archs 1025 exceeds the maximum 1024"},
        {"fat table past the end", Data{0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 2, 0, 0, 0, 12}, 4,
         "Malformed fat file: "},
        {"a text file", Data(200, 'x'), 15, "Unknown binary format for input file "},
        {"short, not fat", Data(27, 0xCE), 15, "Unknown binary format for input file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = files.write("file", c.bytes);
        platform::Error error;
        bool matches = ZEXOFileMatchesMyArchitecture(path.c_str(), &error);
        EXPECT_EQ(matches, c.code == 0);
        if (c.code == 0)
            continue;
        EXPECT_EQ(error.domain(), "ZEInstallerErrorDomain");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription().find(c.description), 0u) << error.localizedDescription();
        EXPECT_EQ(error.userInfo().find("FunctionName")->second.asString(),
                  "ZEXOFileMatchesMyArchitecture");
        if (c.code == 15) {
            EXPECT_EQ(error.userInfo().find("LegacyErrorString")->second.asString(),
                      "IncorrectArchitecture");
        }
    }
    platform::Error error;
    EXPECT_FALSE(ZEXOFileMatchesMyArchitecture("/nonexistent/for/sure", &error));
    EXPECT_EQ(error.code(), 4);
    ASSERT_TRUE(error.underlyingError());
    EXPECT_EQ(error.underlyingError()->code(), ENOENT);
    EXPECT_FALSE(ZEXOFileMatchesMyArchitecture(nullptr, &error));
    EXPECT_EQ(error.localizedDescription(), "input path is NULL");
}

TEST_F(ZEXOArchitectureTest, UnreachableKernelRunsNothing) {
    std::string path = files.write("thin", xosign::buildSlice(xosign::sliceLayout(12, 12, false)));
    stopKernel();
    platform::Error error;
    EXPECT_FALSE(ZEXOFileMatchesMyArchitecture(path.c_str(), &error));
    EXPECT_EQ(error.code(), 15);
    EXPECT_TRUE(files.logged("Error calling kern.grade_cputype : "));
    startKernel();
}

} // namespace
