/*
 * Checks how an entry is merged into the performance test's property list: other contents survive,
 * unusable contents are replaced, and a path taken by something other than a regular file is left
 * as it is. record() writes one fixed entry and recorded() reads it back from disk, so together
 * they show whether a write landed.
 */
#include "WorldClockFixture.h"
#include "platform/foundation/PropertyList.h"
#include "worldclock/ZHLPerformanceTestFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using meridians::ZHLPerformanceTestFile;
namespace fs = std::filesystem;

namespace {

class PerformanceTestFileTest : public WorldClockFixture {
protected:
    std::string path() const {
        return platform::DevicePath("/tmp/WorldClock-performance_test.plist");
    }
    void record() {
        ZHLPerformanceTestFile::recordCityAddTestEntry(
            "cityAdded", platform::Dictionary{{"timestamp", platform::Value(1.5)}});
    }
    // The entry the last record left, or none.
    std::optional<double> recorded() const {
        auto file = platform::readPropertyListFile(path());
        if (!file || !file->isDictionary())
            return std::nullopt;
        // A missing file, a root that is no dictionary and a missing "cityAddTest" all read as
        // none, so a comparison with 1.5 fails cleanly.
        auto test = file->asDictionary().find("cityAddTest");
        if (test == file->asDictionary().end() || !test->second.isDictionary())
            return std::nullopt;
        auto entry = test->second.asDictionary().find("cityAdded");
        return entry->second.asDictionary().find("timestamp")->second.asDouble();
    }
};

} // namespace

TEST_F(PerformanceTestFileTest, KeepsOtherContentsAndStartsOverFromJunk) {
    fs::create_directories(fs::path(path()).parent_path());
    // One key sits beside "cityAddTest" and one inside it, so replacing either the whole file or
    // just the inner dictionary would be noticed.
    ASSERT_TRUE(platform::writePropertyListFile(
        path(),
        platform::Value(platform::Dictionary{
            {"other", platform::Value(std::string("kept"))},
            {"cityAddTest", platform::Value(platform::Dictionary{
                                {"cityDisplayed", platform::Value(platform::Dictionary{})}})}}),
        platform::PropertyListFormat::Xml));
    record();
    EXPECT_EQ(recorded(), 1.5);
    auto file = platform::readPropertyListFile(path());
    EXPECT_EQ(file->asDictionary().find("other")->second.asString(), "kept");
    EXPECT_TRUE(
        file->asDictionary().find("cityAddTest")->second.asDictionary().count("cityDisplayed"));

    // Plain text, a binary header with a broken body, and a readable list whose root is an array.
    // Truncating also wipes the entry of the round before, so each 1.5 is newly written.
    for (const char* junk : {"not a plist", "bplist00\xff\xff", "<plist><array/></plist>"}) {
        std::ofstream(path(), std::ios::trunc) << junk;
        record();
        EXPECT_EQ(recorded(), 1.5) << junk;
    }
}

TEST_F(PerformanceTestFileTest, ALinkOrAnythingButAFileIsLeftAlone) {
    const std::string target = dir.path() + "/target";
    std::ofstream(target) << "untouched";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
    };
    const std::vector<Case> cases = {
        {"link", [&](const std::string& p) { fs::create_symlink(target, p); }},
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
        {"folder", [](const std::string& p) { fs::create_directory(p); }},
    };
    fs::create_directories(fs::path(path()).parent_path());
    for (const Case& c : cases) {
        c.plant(path());
        // Opening a fifo for writing normally blocks until a reader comes, and there is none here.
        record(); // must neither block nor write through
        // symlink_status looks at the link itself; following it would find the regular target and
        // fail the "link" case.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(path()))) << c.name;
        fs::remove(path());
    }
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "untouched");
    // With the path free again a record goes through, so the refusals above left no lasting
    // effect.
    record();
    EXPECT_EQ(recorded(), 1.5);
}
