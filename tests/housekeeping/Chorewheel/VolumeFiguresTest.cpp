// The collector's five volume figures over a small data volume beneath a device root.
#include "housekeeping/Chorewheel/VolumeFigures.h"

#include "housekeeping/Chorewheel/RoundSignificant.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileSystemStatistics.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/statvfs.h>

namespace {

namespace fs = std::filesystem;
using chorewheel::ResultDictionary;
using platform::Array;
using platform::Dictionary;

const std::string kPrefix = "com.velbin.FileSystemInfo.";

class VolumeFiguresTest : public ::testing::Test {
public:
    void SetUp() override {
        fs::create_directories(var());
        platform::setDeviceRoot(root_);
        writeStatistics(
            Dictionary{{"1", Dictionary{{"Values", Array{int64_t(100), int64_t(200), int64_t(300),
                                                         int64_t(400), int64_t(500)}}}}});
    }

    std::string var() const { return root_ + "/private/var"; }
    void writeStatistics(const Dictionary& fixture) {
        fs::create_directories(root_ + "/.sim/filesystem");
        ASSERT_TRUE(
            platform::writePropertyListFile(root_ + platform::fs::kFileSystemStatisticsFixture,
                                            fixture, platform::PropertyListFormat::Xml));
    }
    static void touch(const std::string& path) { std::ofstream(path) << "x"; }

    static std::set<std::string> namesOf(const ResultDictionary& d) {
        std::set<std::string> names;
        for (const auto& entry : d)
            names.insert(entry.first.substr(kPrefix.size()));
        return names;
    }
    static ResultDictionary figures() {
        ResultDictionary d;
        chorewheel::addVolumeFigures(d);
        return d;
    }

    testsupport::TempDir dir_{"chorewheel-volume"};
    std::string root_ = dir_.file("root");
};

// A link to a large tree is one file, and the tree behind it is never entered.
TEST_F(VolumeFiguresTest, CountsALinkToALargeTreeAsOneEntry) {
    const std::string outside = dir_.file("large");
    fs::create_directories(outside + "/deep/deeper");
    for (int i = 0; i < 200; ++i)
        touch(outside + "/deep/f" + std::to_string(i));
    fs::create_directories(var() + "/mobile/Library");
    touch(var() + "/mobile/a");
    touch(var() + "/mobile/Library/b");
    fs::create_directory_symlink(outside, var() + "/mobile/Library/planted");

    ResultDictionary d = figures();
    EXPECT_EQ(d[kPrefix + "FilesCount"], 3);       // a, b and the link
    EXPECT_EQ(d[kPrefix + "DirectoriesCount"], 3); // var, mobile, Library

    struct statvfs st;
    ASSERT_EQ(statvfs(var().c_str(), &st), 0);
    const uint64_t block = st.f_frsize ? st.f_frsize : st.f_bsize;
    EXPECT_EQ(d[kPrefix + "MetadataMB"],
              int32_t(chorewheel::round_significant(uint32_t(1500 * block >> 20), 2)));
    EXPECT_EQ(d[kPrefix + "TotalSize"], int32_t(block * st.f_blocks >> 20));
    EXPECT_GT(d[kPrefix + "TotalFreeSize"], 0);
}

TEST_F(VolumeFiguresTest, LeavesOutTheFiguresWhoseMeasurementFailed) {
    const std::set<std::string> all{"FilesCount", "DirectoriesCount", "MetadataMB", "TotalFreeSize",
                                    "TotalSize"};
    struct Case {
        const char* name;
        std::function<void(VolumeFiguresTest&)> arrange;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"every measurement answers", [](VolumeFiguresTest&) {}, all},
        {"the metadata selector fails",
         [](VolumeFiguresTest& t) {
             t.writeStatistics(Dictionary{{"1", Dictionary{{"Error", int64_t(EIO)}}}});
         },
         {"FilesCount", "DirectoriesCount", "TotalFreeSize", "TotalSize"}},
        {"the metadata selector is unknown",
         [](VolumeFiguresTest& t) { t.writeStatistics(Dictionary{}); },
         {"FilesCount", "DirectoriesCount", "TotalFreeSize", "TotalSize"}},
        {"no volume", [](VolumeFiguresTest& t) { fs::remove_all(t.var()); }, {}},
        {"the volume is a planted link",
         [](VolumeFiguresTest& t) {
             fs::remove_all(t.var());
             fs::create_directories(t.dir_.file("elsewhere"));
             fs::create_directory_symlink(t.dir_.file("elsewhere"), t.var());
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(var());
        fs::remove_all(dir_.file("elsewhere"));
        fs::create_directories(var());
        SetUp();
        c.arrange(*this);
        EXPECT_EQ(namesOf(figures()), c.expected);
    }
}

} // namespace
