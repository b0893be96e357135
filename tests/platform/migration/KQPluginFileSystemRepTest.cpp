#include "platform/migration/KQPluginFileSystemRep.h"

#include "platform/foundation/PropertyList.h"
#include "tests/platform/migration/fixtures/MigrationFixtures.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::migration::KQPluginFileSystemRep;
namespace fs = std::filesystem;

class KQPluginFileSystemRepTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::makeMigrationDevice(root_); }

    testsupport::TempDir dir_{"plugin-rep"};
    std::string root_ = dir_.file("root");
};

TEST_F(KQPluginFileSystemRepTest, OnlyRootsGuardedPlatformSignedBundlesAreValid) {
    struct Case {
        const char* name;
        testsupport::FixtureLibrary library;
        std::function<void(const fs::path& bundle)> spoil;
        bool valid;
    };
    const Case cases[] = {
        {"as a restore leaves it", testsupport::FixtureLibrary::Signed, [](const fs::path&) {},
         true},
        {"group-writable folder", testsupport::FixtureLibrary::Signed,
         [](const fs::path& b) { ::chmod(b.c_str(), 0775); }, false},
        {"world-writable library", testsupport::FixtureLibrary::Signed,
         [](const fs::path& b) { ::chmod((b / "plugin.so").c_str(), 0646); }, false},
        {"library of another user", testsupport::FixtureLibrary::Signed,
         [](const fs::path& b) { ASSERT_EQ(::chown((b / "plugin.so").c_str(), 501, 501), 0); },
         false},
        {"folder of another user", testsupport::FixtureLibrary::Signed,
         [](const fs::path& b) { ASSERT_EQ(::chown(b.c_str(), 501, 501), 0); }, false},
        {"Info.plist of another user", testsupport::FixtureLibrary::Signed,
         [](const fs::path& b) { ASSERT_EQ(::chown((b / "Info.plist").c_str(), 501, 501), 0); },
         false},
        {"unsigned library", testsupport::FixtureLibrary::Unsigned, [](const fs::path&) {}, false},
        {"signed, not as the platform", testsupport::FixtureLibrary::NotPlatform,
         [](const fs::path&) {}, false},
        {"library is a link", testsupport::FixtureLibrary::Signed,
         [](const fs::path& b) {
             fs::rename(b / "plugin.so", b / "real.so");
             fs::create_symlink("real.so", b / "plugin.so");
         },
         false},
        {"no identifier", testsupport::FixtureLibrary::Signed,
         [](const fs::path& b) {
             ASSERT_TRUE(platform::writePropertyListFile(
                             (b / "Info.plist").string(),
                             platform::Dictionary{{"BQBundleExecutable", "plugin.so"}},
                             platform::PropertyListFormat::Binary)
                             .ok());
         },
         false},
        {"library outside the bundle", testsupport::FixtureLibrary::Signed,
         [](const fs::path& b) {
             ASSERT_TRUE(
                 platform::writePropertyListFile(
                     (b / "Info.plist").string(),
                     platform::Dictionary{{"BQBundleIdentifier", "com.velbin.migration.x"},
                                          {"BQBundleExecutable", "../x.migrator/plugin.so"}},
                     platform::PropertyListFormat::Binary)
                     .ok());
         },
         false},
        {"Info.plist not a property list", testsupport::FixtureLibrary::Signed,
         [](const fs::path& b) {
             fs::remove(b / "Info.plist");
             ::close(::creat((b / "Info.plist").c_str(), 0644));
         },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = "b" + std::to_string(n++) + ".migrator";
        fs::path bundle = testsupport::makePluginBundle(name, "com.velbin.migration.x", c.library);
        c.spoil(bundle);
        auto rep = KQPluginFileSystemRep::repAtPath(bundle);
        EXPECT_EQ(rep->name(), name);
        EXPECT_EQ(rep->isBundleValid(), c.valid) << rep->invalidReason();
        EXPECT_EQ(rep->bundleIdentifier(), c.valid ? "com.velbin.migration.x" : "");
        EXPECT_EQ(rep->openVerifiedLibrary(nullptr).valid(), c.valid);
    }
}

TEST_F(KQPluginFileSystemRepTest, ALinkedBundleFolderIsNotABundle) {
    fs::path real = testsupport::makePluginBundle("real.migrator", "com.velbin.migration.real");
    fs::create_directory_symlink(real, real.parent_path() / "link.migrator");
    auto reps = KQPluginFileSystemRep::allReps();
    ASSERT_EQ(reps.size(), 2u);
    EXPECT_EQ(reps[0]->name(), "link.migrator");
    EXPECT_FALSE(reps[0]->isBundleValid());
    EXPECT_TRUE(reps[1]->isBundleValid());
}

TEST_F(KQPluginFileSystemRepTest, ALibraryReplacedAfterTheListingIsCheckedAgain) {
    fs::path bundle = testsupport::makePluginBundle("a.migrator", "com.velbin.migration.a");
    auto rep = KQPluginFileSystemRep::repAtPath(bundle);
    ASSERT_TRUE(rep->isBundleValid());
    testsupport::makePluginBundle("a.migrator", "com.velbin.migration.a",
                                  testsupport::FixtureLibrary::Unsigned);
    std::string why;
    EXPECT_FALSE(rep->openVerifiedLibrary(&why).valid());
    EXPECT_NE(why.find("signature"), std::string::npos) << why;
}

TEST_F(KQPluginFileSystemRepTest, NoDirectoryListsNothing) {
    EXPECT_TRUE(KQPluginFileSystemRep::allReps().empty());
}

} // namespace
