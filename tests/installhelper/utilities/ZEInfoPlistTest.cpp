#include <gtest/gtest.h>

#include <sys/stat.h>

#include "installhelper/utilities/ZEInfoPlist.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/foundation/PropertyList.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/support/TempDir.h"

using platform::Dictionary;
using platform::fs::FileURL;
using platform::PropertyListFormat;

namespace {

const Dictionary kInfo{{"BQBundleIdentifier", "com.example.app"},
                       {"BQBundleVersion", "7"},
                       {"BQBundleExecutable", "App"}};

FileURL makeBundle(const testsupport::TempDir& dir, const platform::Value& plist,
                   PropertyListFormat format) {
    std::string path = dir.file("App.app");
    ::mkdir(path.c_str(), 0755);
    EXPECT_TRUE(platform::writePropertyListFile(path + "/Info.plist", plist, format));
    return FileURL::fileURLWithPath(path, true);
}

TEST(ZEInfoPlist, LoadsEverythingButThePlistURLInEitherFormat) {
    for (auto format : {PropertyListFormat::Binary, PropertyListFormat::Xml}) {
        SCOPED_TRACE(int(format));
        testsupport::TempDir dir("zeinfo");
        auto info = installhelper::ZELoadInfoPlist(makeBundle(dir, kInfo, format), nullptr);
        ASSERT_TRUE(info);
        EXPECT_EQ(*info, kInfo);
    }
}

TEST(ZEInfoPlist, KeysReduceTheDictionary) {
    testsupport::TempDir dir("zeinfo");
    std::vector<std::string> keys{"BQBundleIdentifier", "BQBundleVersion", "Absent"};
    auto info = installhelper::ZELoadInfoPlist(makeBundle(dir, kInfo, PropertyListFormat::Xml),
                                               &keys);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (Dictionary{{"BQBundleIdentifier", "com.example.app"},
                                 {"BQBundleVersion", "7"}}));
}

TEST(ZEInfoPlist, MissingInfoPlistNeverTakesTheMutex) {
    testsupport::TempDir dir("zeinfo");
    ::mkdir(dir.file("Empty.app").c_str(), 0755);
    uint64_t before = installhelper::ZEInfoPlistMutexAcquisitionsForTesting();
    EXPECT_FALSE(installhelper::ZELoadInfoPlist(FileURL::fileURLWithPath(dir.file("Empty.app")),
                                                nullptr));
    EXPECT_EQ(installhelper::ZEInfoPlistMutexAcquisitionsForTesting(), before);
    installhelper::ZELoadInfoPlist(makeBundle(dir, kInfo, PropertyListFormat::Xml), nullptr);
    EXPECT_EQ(installhelper::ZEInfoPlistMutexAcquisitionsForTesting(), before + 1);
}

TEST(ZEInfoPlist, ANonDictionaryTopLevelFailsWithItsMessage) {
    testsupport::TempDir dir("zeinfo");
    FileURL bundle = makeBundle(dir, platform::Array{"x"}, PropertyListFormat::Xml);
    installhelpertest::ZELogCapture log;
    std::vector<std::string> keys{"BQBundleIdentifier"};
    EXPECT_FALSE(installhelper::ZELoadInfoPlist(bundle, &keys));
    EXPECT_TRUE(log.has("Object returned from _BQBundleCreateFilteredInfoPlist was not a "
                        "dictionary, was type array",
                        kZELogLevelError));
    EXPECT_FALSE(installhelper::ZELoadInfoPlist(bundle, nullptr));
    EXPECT_TRUE(log.has("BQBundleGetInfoDictionary failed for bundle " + bundle.path()));
}

TEST(ZEInfoPlist, UnreadableInfoPlistAndNonDirectoryBundle) {
    testsupport::TempDir dir("zeinfo");
    ::mkdir(dir.file("Bad.app").c_str(), 0755);
    FILE* f = fopen(dir.file("Bad.app/Info.plist").c_str(), "w");
    fputs("<plist", f);
    fclose(f);
    installhelpertest::ZELogCapture log;
    std::vector<std::string> keys{"BQBundleIdentifier"};
    EXPECT_FALSE(installhelper::ZELoadInfoPlist(FileURL::fileURLWithPath(dir.file("Bad.app")),
                                                &keys));
    EXPECT_TRUE(log.has("Failed to get filtered Info.plist with keys"));

    // A plain file named like a bundle, with something at "<file>/Info.plist" impossible:
    // lstat fails with ENOTDIR, which is no proof of absence, so the bundle object is tried.
    fclose(fopen(dir.file("File.app").c_str(), "w"));
    EXPECT_FALSE(installhelper::ZELoadInfoPlist(FileURL::fileURLWithPath(dir.file("File.app")),
                                                nullptr));
    EXPECT_TRUE(log.has("Failed to create BQBundle from URL"));
}

} // namespace
