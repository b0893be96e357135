// A bundle's localizations and one localization's filtered Info.plist values, read from its
// "*.lproj" directories.
#include "platform/bundle/BQBundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/LogSink.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::fs::FileURL;

// Creates the parent directory first, which is also how the tests make a new "*.lproj". The ASSERT
// leaves only this helper, so the test continues after a failed write.
void writePlist(const std::string& path, const platform::Value& value) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(path, value, platform::PropertyListFormat::Binary, 0644)
                    .ok());
}

class BQBundleLocalizationsTest : public ::testing::Test {
protected:
    // The "en" table mixes a string, a number and a string under a key no test asks for; "Base" is
    // a localization with no table at all. The bundle is opened last, once its files exist.
    void SetUp() override {
        writePlist(app_ + "/Info.plist", Dictionary{{"BQBundleIdentifier", "com.velbin.test.Maps"}});
        writePlist(app_ + "/en.lproj/InfoPlist.strings",
                   Dictionary{{"BQBundleDisplayName", "Maps"},
                              {"BQBundleName", int64_t(3)},
                              {"NSOther", "not asked"}});
        writePlist(app_ + "/de.lproj/InfoPlist.strings", Dictionary{{"BQBundleDisplayName", "Karten"}});
        fs::create_directories(app_ + "/Base.lproj");
        bundle_ = _BQBundleCreateUnique(FileURL::fileURLWithPath(app_, true));
        ASSERT_TRUE(bundle_);
    }

    // Must stay above app_, whose initializer uses it: members are initialized in the order they
    // are declared.
    testsupport::TempDir dir_{"bundle-localizations"};
    std::string app_ = dir_.path() + "/Maps.app";
    BQBundleRef bundle_;
};

TEST_F(BQBundleLocalizationsTest, LocalizationsAreTheLprojDirectoriesByName) {
    // Three near misses: a plain file with the right suffix, a directory with the suffix but no
    // name, and a directory without the suffix.
    std::ofstream(app_ + "/fr.lproj") << "a file, not a localization";
    fs::create_directories(app_ + "/.lproj");
    fs::create_directories(app_ + "/Resources");
    // Sorted by byte value, so the capital in "Base" puts it before "de".
    EXPECT_EQ(BQBundleCopyBundleLocalizations(bundle_), (std::vector<std::string>{"Base", "de", "en"}));
    EXPECT_TRUE(BQBundleCopyBundleLocalizations(nullptr).empty());
}

TEST_F(BQBundleLocalizationsTest, FilteredValuesAreTheAskedStringEntriesOfTheTable) {
    // Outside the bundle, where "../Outside" would lead.
    writePlist(dir_.path() + "/Outside.lproj/InfoPlist.strings", Dictionary{{"BQBundleDisplayName", "x"}});
    // In "en" the first key is a string, the second is the number 3 and the third is missing, so
    // just the first is returned.
    const std::vector<std::string> keys{"BQBundleDisplayName", "BQBundleName", "BQBundleShortVersionString"};
    struct Case {
        const char* name;
        std::string localization;
        int options;
        Dictionary expected;
    } cases[] = {
        {"strings only, asked keys only", "en", 0, Dictionary{{"BQBundleDisplayName", "Maps"}}},
        {"another table", "de", 0, Dictionary{{"BQBundleDisplayName", "Karten"}}},
        {"a localization without a table", "Base", 0, {}},
        {"no such localization", "fr", 0, {}},
        {"a name that leaves the bundle", "../Outside", 0, {}},
        {"unknown options", "en", 1, {}},
    };
    // For "../Outside" a readable table does exist at that place, so the empty result shows that
    // the name was refused and not that the file was missing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_BQBundleCreateFilteredLocalizedInfoPlist(bundle_, keys, c.localization, c.options),
                  c.expected);
    }
}

TEST_F(BQBundleLocalizationsTest, AnUnreadableTableHasNoValuesAndIsLogged) {
    // Overwrites the table after the bundle was opened. The log line below shows that the table is
    // read when it is asked for. The text is the old key-value syntax, not a property list the
    // reader accepts.
    std::ofstream(app_ + "/de.lproj/InfoPlist.strings") << "\"BQBundleDisplayName\" = \"Karten\";";
    std::vector<std::string> lines;
    platform::log::setTestSink([&](const platform::log::LogLine& line) { lines.push_back(line.message); });
    Dictionary values = _BQBundleCreateFilteredLocalizedInfoPlist(bundle_, {"BQBundleDisplayName"}, "de", 0);
    // The sink refers to the local vector, so it is removed before that goes out of scope.
    platform::log::setTestSink({});
    EXPECT_TRUE(values.empty());
    // One line for the one broken table, and the caller gets an empty dictionary instead of an
    // error.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("de.lproj/InfoPlist.strings is unreadable"), std::string::npos) << lines[0];
}

} // namespace
