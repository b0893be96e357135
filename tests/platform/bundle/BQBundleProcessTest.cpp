/*
 * Checks how a running program finds its own bundle, its strings and its executable, and how
 * bundles are cached. The fixture lays out an app with a plug-in inside it and puts a copy of one
 * probe program in each; most tests run a copy and compare what it prints. The last two tests call
 * the bundle functions in the test process instead, because they need several bundle objects side
 * by side or an Info.plist that changes between opens.
 */
#include "platform/bundle/BQBundle.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::fs::FileURL;

// Replaces an existing file, which the tests use to change an Info.plist after the bundle has been
// opened.
void writePlist(const std::string& path, const platform::Value& value) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(path, value, platform::PropertyListFormat::Xml, 0644)
                    .ok());
}

void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// An app and its plug-in under /Applications, each running a copy of the probe.
class BQBundleProcessTest : public ::testing::Test {
protected:
    // The "en" table lacks the DENY string and the base table has both, so each lookup shows which
    // table answered: "OK" comes from "en", "base OK" or "Don't Allow" from the base.
    void SetUp() override {
        app_ = device_.hostPath("/Applications/Foo.app");
        plugin_ = app_ + "/PlugIns/Bar.appex";
        writePlist(app_ + "/Info.plist",
                   Dictionary{{"BQBundleIdentifier", "com.velbin.test.Foo"},
                              {"BQBundleExecutable", "Foo"},
                              {"JXCameraUsageDescription", "to see"}});
        writePlist(plugin_ + "/Info.plist", Dictionary{{"BQBundleIdentifier", "com.velbin.test.Foo.Bar"},
                                                       {"BQBundleExecutable", "Bar"}});
        writePlist(app_ + "/en.lproj/Localizable.strings",
                   Dictionary{{"REQUEST_ACCESS_ALLOW", "OK"}});
        writePlist(app_ + "/Base.lproj/Localizable.strings",
                   Dictionary{{"REQUEST_ACCESS_ALLOW", "base OK"}, {"REQUEST_ACCESS_DENY", "Don't Allow"}});
        writePlist(app_ + "/en.lproj/Localizable-Q41.strings",
                   Dictionary{{"REQUEST_ACCESS_SERVICE_kPRVServiceVisagekey", "Face %@"}});
        // Comes after the property lists because copy_file does not create directories. The copies
        // must be named as BQBundleExecutable says, or the probe finds no bundle.
        for (const auto& exe : {app_ + "/Foo", plugin_ + "/Bar"})
            fs::copy_file(testsupport::builtProgram("tests/platform/bundle/bundle_probe"), exe);
    }

    // Returns the standard output even when the exit code is wrong. The error output is shown just
    // on failure, so a test that needs it runs the device directly.
    std::string probe(const std::string& exe, const std::vector<std::string>& args = {}) {
        auto r = device_.run(exe, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    testsupport::Device device_;
    std::string app_;
    std::string plugin_;
};

TEST_F(BQBundleProcessTest, AnAppAndItsPlugInFindTheirOwnBundles) {
    EXPECT_EQ(probe(app_ + "/Foo"), "bundle=" + app_ + "\nidentifier=com.velbin.test.Foo\n"
                                    "executable=" + app_ + "/Foo\n");
    // The plug-in lies inside the app's directory, so the search has to stop at the nearest bundle
    // and not go on to the app.
    EXPECT_EQ(probe(plugin_ + "/Bar"), "bundle=" + plugin_ + "\nidentifier=com.velbin.test.Foo.Bar\n"
                                       "executable=" + plugin_ + "/Bar\n");
}

TEST_F(BQBundleProcessTest, StringsComeFromTheNamedTableLanguageFirstAndAMissingKeyIsEmpty) {
    // Each argument is a table and a key joined by a colon. With no table name the lookup still
    // finds the string in Localizable, here in the base table.
    std::string out = probe(app_ + "/Foo", {"Localizable:REQUEST_ACCESS_ALLOW", ":REQUEST_ACCESS_DENY",
                                            "Localizable-Q41:REQUEST_ACCESS_SERVICE_kPRVServiceVisagekey",
                                            "Localizable:NO_SUCH_KEY", "Missing:REQUEST_ACCESS_ALLOW"});
    EXPECT_NE(out.find("string[Localizable:REQUEST_ACCESS_ALLOW]=OK\n"), std::string::npos) << out;
    EXPECT_NE(out.find("string[:REQUEST_ACCESS_DENY]=Don't Allow\n"), std::string::npos) << out;
    // The "%@" comes back as stored; filling it in is left to the caller.
    EXPECT_NE(out.find("string[Localizable-Q41:REQUEST_ACCESS_SERVICE_kPRVServiceVisagekey]=Face %@\n"),
              std::string::npos) << out;
    // A missing key gives an empty string and not the key itself, and so does a missing table.
    EXPECT_NE(out.find("string[Localizable:NO_SUCH_KEY]=\n"), std::string::npos) << out;
    EXPECT_NE(out.find("string[Missing:REQUEST_ACCESS_ALLOW]=\n"), std::string::npos) << out;
}

TEST_F(BQBundleProcessTest, ABrokenFileAnswersNoValueWithALogLine) {
    writeText(app_ + "/en.lproj/Localizable.strings", "\"REQUEST_ACCESS_ALLOW\" = \"old style\";");
    // Eleven bytes: the eight of the binary header and three that are no valid contents. It passes
    // for a property list at first glance and fails when parsed.
    writeText(plugin_ + "/Info.plist", std::string("bplist00\xff\xff\xff", 11));
    auto r = device_.run(app_ + "/Foo", {"Localizable:REQUEST_ACCESS_ALLOW"});
    EXPECT_EQ(r.exitCode, 0);
    // The broken language table is skipped; the base one still answers.
    EXPECT_NE(r.out.find("string[Localizable:REQUEST_ACCESS_ALLOW]=base OK\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("en.lproj/Localizable.strings is unreadable"), std::string::npos) << r.err;
    // The plug-in with the broken Info.plist has no bundle at all. It does not fall back to the
    // app around it, and the probe still exits with 0.
    EXPECT_EQ(probe(plugin_ + "/Bar"), "bundle=\nidentifier=\nexecutable=\n");
}

TEST_F(BQBundleProcessTest, AnExecutableTheInfoPlistDoesNotNameHasNoBundle) {
    // The same program in the same directory; just its name differs from the one in the
    // Info.plist.
    fs::copy_file(app_ + "/Foo", app_ + "/Other");
    EXPECT_EQ(probe(app_ + "/Other"), "bundle=\nidentifier=\nexecutable=\n");
}

TEST_F(BQBundleProcessTest, OnlyAnUncachedCopySeesAnInfoPlistRewrittenSinceTheFirstOpen) {
    FileURL url = FileURL::fileURLWithPath(app_, true);
    BQBundleRef cached = BQBundleCreate(url);
    ASSERT_TRUE(cached);
    EXPECT_EQ(BQBundleGetIdentifier(cached), "com.velbin.test.Foo");
    // The rewritten file has a new identifier and no camera text, so both a changed and a removed
    // key can be told apart between the two bundles.
    writePlist(app_ + "/Info.plist", Dictionary{{"BQBundleIdentifier", "com.velbin.test.Renamed"},
                                                {"BQBundleExecutable", "Foo"}});
    // Opening the same URL again gives the very same object, so it still answers with the values
    // read at the first open.
    EXPECT_EQ(BQBundleCreate(url), cached);
    EXPECT_EQ(BQBundleGetIdentifier(BQBundleCreate(url)), "com.velbin.test.Foo");
    BQBundleRef fresh = _BQBundleCreateUnique(url);
    EXPECT_NE(fresh, cached);
    EXPECT_EQ(BQBundleGetIdentifier(fresh), "com.velbin.test.Renamed");
    const platform::Value* usage = BQBundleGetValueForInfoDictionaryKey(cached, "JXCameraUsageDescription");
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->asString(), "to see");
    // Null for a missing key, so callers must test the pointer before using the value.
    EXPECT_EQ(BQBundleGetValueForInfoDictionaryKey(fresh, "JXCameraUsageDescription"), nullptr);
}

TEST_F(BQBundleProcessTest, AnExecutableNameThatLeavesTheBundleIsNoExecutable) {
    FileURL url = FileURL::fileURLWithPath(app_, true);
    // Names that are a climbing path, an absolute path, the parent directory and nothing at all;
    // none of them names a file within the bundle.
    for (const char* name : {"../Foo", "/bin/sh", "..", ""}) {
        SCOPED_TRACE(name);
        writePlist(app_ + "/Info.plist", Dictionary{{"BQBundleExecutable", name}});
        // Opened without the cache, because a cached bundle would keep the Info.plist of the first
        // pass and the later names would go untested.
        EXPECT_TRUE(BQBundleCopyExecutableURL(_BQBundleCreateUnique(url)).isNull());
    }
}

} // namespace
