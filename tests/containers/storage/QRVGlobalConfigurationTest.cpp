/*
 * Checks which user ids a container class accepts, where containers of a class live for a user,
 * and which directories are made when their URL is asked for. Queries go through one shared
 * configuration object, which hands out per-user objects and takes accounts from the passwd file
 * under the fixture's device root; at() turns a device path into its place below that root. Since
 * these objects are shared, the test that changes the accounts after querying them resets the
 * shared objects before it asks again.
 */
#include "containers/storage/QRVGlobalConfiguration.h"

#include "containers/storage/QRVContainerClass.h"
#include "platform/fs/ProtectionClass.h"
#include "tests/containers/storage/StorageFixture.h"

#include <filesystem>
#include <sys/xattr.h>
#include <thread>

using namespace crated;
namespace fs = std::filesystem;

namespace {

class QRVGlobalConfigurationTest : public storagetest::StorageFixture {
protected:
    // Fetched at each use and not kept in a member, so lines after resetSharedObjects work with
    // whatever sharedInstance returns by then.
    QRVGlobalConfiguration& config() { return QRVGlobalConfiguration::sharedInstance(); }

    // Reads the attribute straight from the directory, independent of the configuration under
    // test. An empty string stands for a missing attribute, and also for a value longer than the
    // 15 bytes offered.
    std::string protectionClassOf(const std::string& path) {
        char value[16] = {};
        ssize_t n = ::lgetxattr(path.c_str(), platform::fs::kProtectionClassAttribute, value,
                                sizeof value - 1);
        return n < 0 ? std::string() : std::string(value, size_t(n));
    }
};

} // namespace

// The rows fall into three groups: bundle classes accept user 33, system classes 12 and 13 accept
// 499, and per-user classes accept the various ids tried, 0 included. The last two rows exceed 32
// bits: cut to 32 bits they would become 2 and 1, which accept these very users, so the check must
// use the full 64-bit value.
TEST(QRVContainerClass, GroupsAndOwners) {
    struct Case {
        uint64_t containerClass;
        uint32_t userId;
        bool valid;
    } cases[] = {
        {1, 33, true},
        {1, 501, false},
        {3, 33, true},
        {5, 33, true},
        {8, 33, true},
        {8, 499, false},
        {12, 499, true},
        {12, 0, false},
        {13, 499, true},
        {13, 33, false},
        {2, 501, true},
        {2, 0, true},
        {7, 12345, true},
        {11, 501, true},
        {9, 33, true},
        {0, 33, false},
        {0, 499, false},
        {14, 499, false},
        {15, 501, false},
        {(1ull << 32) + 2, 501, false},
        {(1ull << 32) + 1, 33, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "class " << c.containerClass << " user " << c.userId);
        EXPECT_EQ(userIdValidForClass(c.containerClass, c.userId), c.valid);
    }
    for (uint64_t c = 1; c <= 13; ++c) {
        SCOPED_TRACE(c);
        // The three answers are added as 0 or 1, so a sum of 1 proves that a class belongs to
        // exactly one group. 0 would mean a gap, 2 an overlap.
        int groups = QRVIsBundleClass(c) + QRVIsSystemClass(c) + QRVIsPerUserClass(c);
        EXPECT_EQ(groups, 1);
    }
    EXPECT_STREQ(QRVClassPath(9), "Data/TUBEService");
    EXPECT_EQ(QRVClassPath(15), nullptr);
}

// The owner follows the class and not just the user asked for: user 501 with system class 13 gets
// a root owned by 0, and with transient class 12 one under root's home. Only the per-user rows
// lead into the mobile home.
TEST_F(QRVGlobalConfigurationTest, ClassRootsByUserClassAndTransience) {
    const std::string mobile = "/private/var/mobile";
    const std::string caches = "/Library/Caches/com.velbin.crated";
    struct Case {
        uint32_t userId;
        uint64_t containerClass;
        bool transient;
        std::string devicePath; // empty: no class root
        int owner;              // -1: not checked
    } cases[] = {
        {501, 7, false, mobile + "/Containers/Shared/AppGroup", 501},
        {501, 2, false, mobile + "/Containers/Data/Application", 501},
        {501, 2, true, mobile + caches + "/Temp/Data/Application", 501},
        {0, 13, false, "/private/var/containers/Shared/SystemGroup", 0},
        {501, 13, false, "/private/var/containers/Shared/SystemGroup", 0},
        {33, 1, false, "/private/var/containers/Bundle/Application", 33},
        {33, 1, true, "/private/var/stowd" + caches + "/Bundle/Application", 33},
        {501, 12, true, "/private/var/root" + caches + "/Temp/Data/System", 0},
        {501, 0, false, "", -1},
        {501, 14, false, "", -1},
        {501, (1ull << 32) + 2, false, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "user " << c.userId << " class " << c.containerClass
                                          << (c.transient ? " transient" : ""));
        FileURL got =
            config().containerDirectoryURLForUser(c.userId, c.containerClass, c.transient);
        if (c.devicePath.empty()) {
            // A class outside the known range gives a null URL, so there is no directory to
            // examine.
            EXPECT_TRUE(got.isNull());
            continue;
        }
        ASSERT_FALSE(got.isNull());
        EXPECT_EQ(got.path(), at(c.devicePath));
        // The query itself makes the directory, so it must already exist here with its mode and
        // owner.
        auto st = statOf(got.path());
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_EQ(int(st.st_uid), c.owner);
        EXPECT_EQ(int(st.st_gid), c.owner);
    }
}

TEST_F(QRVGlobalConfigurationTest, GlobalBaseOnlyForBundleAndSystemClassesAndMakesNoRoot) {
    FileURL bundle = config().globalContainerBaseURLWithContentClass(5, false);
    EXPECT_EQ(bundle.path(), at("/private/var/containers/Bundle/VPNPlugin"));
    // Unlike containerDirectoryURLForUser, this look-up computes the path and leaves the disk
    // alone.
    EXPECT_FALSE(fs::exists(bundle.path()));
    EXPECT_TRUE(config().globalContainerBaseURLWithContentClass(2, false).isNull());
    EXPECT_TRUE(config().globalContainerBaseURLWithContentClass(0, true).isNull());
}

// Tests both sides of the boundary: 500 and 0 share the staging directory in root's home, while
// 501 gets one in its own home, owned by it.
TEST_F(QRVGlobalConfigurationTest, StagingIsSharedBelowUser501) {
    EXPECT_EQ(config().stagingDirectoryURLForUser(500).path(),
              at("/private/var/root/Library/Caches/com.velbin.crated/Staging"));
    EXPECT_EQ(config().stagingDirectoryURLForUser(0).path(), config().stagingDirectory().path());
    FileURL own = config().stagingDirectoryURLForUser(501);
    EXPECT_EQ(own.path(), at("/private/var/mobile/Library/Caches/com.velbin.crated/Staging"));
    EXPECT_EQ(statOf(own.path()).st_uid, 501u);
}

TEST_F(QRVGlobalConfigurationTest, DirectoriesAreKeptButMadeAgainOnEveryCall) {
    FileURL first = config().deathrowDirectory();
    ASSERT_TRUE(fs::is_directory(first.path()));
    // Deletes the directory behind the configuration's back. The next call must return an equal
    // URL and also make the directory again.
    fs::remove_all(first.path());
    FileURL second = config().deathrowDirectory();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(fs::is_directory(second.path()));

    // Class D on the daemon's own library, caches and log directories, again each time.
    FileURL library = config().libraryDirectory();
    EXPECT_EQ(protectionClassOf(library.path()), "4");
    // Takes the class away, so that finding "4" below proves a later call set it anew and not that
    // the first value had lasted.
    ASSERT_EQ(::lremovexattr(library.path().c_str(), platform::fs::kProtectionClassAttribute), 0);
    // Called for its effect on disk; the URL is not needed.
    config().libraryDirectory();
    EXPECT_EQ(protectionClassOf(library.path()), "4");
    EXPECT_EQ(protectionClassOf(config().logDirectory().path()), "4");
    EXPECT_EQ(protectionClassOf(config().cachesDirectory().path()), "4");
    EXPECT_EQ(config().pendingUpdatesDirectory().path(),
              at("/private/var/root/Library/Hullkeeper/PendingUpdates"));
}

TEST_F(QRVGlobalConfigurationTest, MobileUserAndPerUserObjects) {
    EXPECT_EQ(config().currentMobileUserId(), 501u);
    auto mobile = config().getPerUserConfigurationForCurrentMobileUser();
    // Compares shared pointers, so both ways of asking must give the very same object and not just
    // equal ones.
    EXPECT_EQ(mobile, config().getPerUserConfigurationForUserId(501));
    EXPECT_EQ(mobile->userHomeDirectory().path(), at("/private/var/mobile"));
    EXPECT_TRUE(mobile->existsUserBaseDirectory());
    EXPECT_EQ(mobile->systemGroupContainerBackupDirectory().path(),
              at("/private/var/mobile/Library/Backup/SystemContainers/Shared"));
    EXPECT_FALSE(fs::exists(mobile->systemContainerBackupBaseDirectory().path()));
    EXPECT_EQ(QRVGlobalConfiguration::appUserDataItemNames(),
              (std::vector<std::string>{"Documents", "Library", "tmp", "Tillkit"}));

    ASSERT_TRUE(platform::writeFileAtomically(at(platform::users::kPasswdPath),
                                              "root:*:0:0:root:/private/var/root:/bin/sh\n"));
    // Drops the objects built from the earlier accounts. With root alone in the table, the current
    // mobile user is then 0.
    resetSharedObjects();
    EXPECT_EQ(config().currentMobileUserId(), 0u);
}

TEST_F(QRVGlobalConfigurationTest, HomeThroughALinkIsResolved) {
    fs::create_directories(at("/private/var/users/alice"));
    // The link target is relative and resolves from /private/var, the directory that holds the
    // link.
    fs::create_directory_symlink("users/alice", at("/private/var/alice"));
    ASSERT_TRUE(platform::writeFileAtomically(
        at(platform::users::kPasswdPath), "alice:*:600:600:Alice:/private/var/alice:/bin/sh\n"));
    // The first query for user 600 comes after the link and the account are in place. The resolved
    // home is also the base for the directories derived from it.
    auto alice = config().getPerUserConfigurationForUserId(600);
    EXPECT_EQ(alice->userHomeDirectory().path(), at("/private/var/users/alice"));
    EXPECT_EQ(alice->userBaseDirectory().path(), at("/private/var/users/alice/Containers"));
}

// A user the user database does not know has no directories, and nothing is made for it.
TEST_F(QRVGlobalConfigurationTest, UnknownUserHasNullUrlsAndNothingIsMade) {
    const uint32_t stranger = 777;
    // An unknown user still gets an object, not a null pointer; it is the URLs it returns that are
    // null.
    auto user = config().getPerUserConfigurationForUserId(stranger);
    EXPECT_TRUE(user->userHomeDirectory().isNull());
    EXPECT_FALSE(user->existsUserBaseDirectory());
    EXPECT_TRUE(user->userBaseDirectory().isNull());
    EXPECT_TRUE(user->stagingDirectory().isNull());
    EXPECT_TRUE(user->systemContainerBackupDirectory().isNull());
    EXPECT_TRUE(config().stagingDirectoryURLForUser(stranger).isNull());
    EXPECT_TRUE(config().containerDirectoryURLForUser(stranger, 2, false).isNull());
    EXPECT_TRUE(config().containerDirectoryURLForUser(stranger, 7, true).isNull());
    // Bundle and system roots do not depend on the user.
    EXPECT_FALSE(config().containerDirectoryURLForUser(stranger, 12, false).isNull());
}

TEST_F(QRVGlobalConfigurationTest, MigrationFilesAreLookedForInTheLibrary) {
    EXPECT_FALSE(config().migrationFileExistsWithName("marker"));
    // An empty file is enough, since the question is about the name. Asking before and after also
    // shows that the first "no" is not remembered.
    ASSERT_TRUE(platform::writeFileAtomically(config().libraryDirectory().path() + "/marker", ""));
    EXPECT_TRUE(config().migrationFileExistsWithName("marker"));
}

TEST_F(QRVGlobalConfigurationTest, ConcurrentCallersShareOnePerUserConfiguration) {
    constexpr int kThreads = 8;
    // Sized before the threads start, so each writes its own element without a lock and the vector
    // does not reallocate.
    std::vector<std::shared_ptr<QRVPerUserConfiguration>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Spreads the threads over classes 2 and 4, with t = 0, 3 and 6 transient, so that
            // different directories of one user are requested at the same time.
            config().containerDirectoryURLForUser(501, 2 + (t % 2) * 2, t % 3 == 0);
            seen[t] = config().getPerUserConfigurationForUserId(501);
        });
    // All threads are joined before seen is read, which makes their writes visible here.
    for (auto& thread : threads)
        thread.join();
    for (const auto& user : seen)
        EXPECT_EQ(user, seen[0]);
}
