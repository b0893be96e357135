// The service object's run-as-user step and ownership walk, in this process, as root.
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/service/Bundlewright.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/JXException.h"
#include "platform/fs/Lchown.h"
#include "platform/users/ThreadCredentials.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace installhelper;
namespace fs = std::filesystem;

// The service object runs in this process against a fresh device root, without a helper. _asUser
// is checked for the rights its block has and for how it reports failures, and _changeOwnerTo for
// the owners it sets and the number of entries it could not change. The injected faults belong to
// the process and not to the object, so TearDown clears them.
class BundlewrightServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "switching users and giving files away need the superuser";
        ASSERT_TRUE(platform::createFreshDeviceRoot(root).ok());
        platform::setDeviceRoot(root);
        // User 501 has to pass through the directories above the device root before it can create
        // its file there.
        testsupport::letOthersThrough(root);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, and clearing faults that were never set does
        // no harm.
        platform::users::failThreadCredentialSwitchesForTesting(0);
        platform::fs::failLchownsForTesting(nullptr, 0);
    }
    static uid_t ownerOf(const std::string& path) {
        // Because lstat does not follow links, the result is the owner of the link itself. The
        // structure starts zeroed, so a path that does not exist reads as owner 0.
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_uid;
    }
    static void write(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
    }

    testsupport::TempDir dir{"bundlewright-service"};
    // Members are initialised in the order of declaration: root needs dir, and service needs env.
    std::string root = dir.path() + "/watch";
    BundlewrightEnvironment env{ZEFileManager::defaultManager(),
                                ZEGlobalConfiguration::sharedInstance()};
    Bundlewright service{env};
};

TEST_F(BundlewrightServiceTest, TheBlockRunsAsTheUserWhileThisThreadStaysTheSuperuser) {
    uid_t seen = 0;
    gid_t seenGroup = 0;
    const std::string made = root + "/private/tmp/made-by-the-block";
    const std::string denied = root + "/private/var/root/not-the-users";
    int deniedError = 0;
    // The block writes to this function's variables by reference and they are read right after the
    // call, so _asUser must not return before the block has finished.
    auto error = service._asUser(501, [&] {
        seen = ::geteuid();
        seenGroup = ::getegid();
        ::close(::open(made.c_str(), O_CREAT | O_WRONLY, 0644));
        // errno belongs to the thread that made the call, so it is copied inside the block.
        if (::open(denied.c_str(), O_CREAT | O_WRONLY, 0644) < 0)
            deniedError = errno;
    });
    EXPECT_FALSE(error) << error->description();
    EXPECT_EQ(seen, 501u);
    EXPECT_EQ(seenGroup, 501u);
    EXPECT_EQ(ownerOf(made), 501u);
    EXPECT_EQ(deniedError, EACCES) << "the superuser's directory is closed to the user";
    EXPECT_EQ(::geteuid(), 0u);
    EXPECT_EQ(::getegid(), 0u);
}

TEST_F(BundlewrightServiceTest, AFailedSwitchIs108AndTheBlockDoesNotRun) {
    platform::users::failThreadCredentialSwitchesForTesting(EPERM);
    bool ran = false;
    auto error = service._asUser(501, [&] { ran = true; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 108);
    EXPECT_EQ(error->localizedDescription(), "Running block as user: 501 failed");
    // If the block ran after a failed switch, it would do the user's work with the superuser's
    // rights.
    EXPECT_FALSE(ran);
}

TEST_F(BundlewrightServiceTest, AnExceptionOnTheUsersThreadIsTheWorksError4) {
    // An exception that leaves a thread's function ends the process, so it has to be caught on the
    // user's thread and handed back as an error.
    auto error = service._asUser(501, [] {
        throw platform::JXException(platform::JXException::kInternalInconsistencyException,
                                    "the work gave up");
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 4);
    EXPECT_EQ(error->localizedDescription().rfind("Got exception: the work gave up : ", 0), 0u)
        << error->localizedDescription();
    // A later call must work normally after the exception.
    EXPECT_FALSE(service._asUser(501, [] {}));
}

// Every entry is tried: links themselves, FIFOs (without opening them), a planted hard link
// to the superuser's file left alone and counted, a failing entry counted.
TEST_F(BundlewrightServiceTest, TheWalkOwnsEveryEntryItCanAndCountsTheRest) {
    const std::string tree = root + "/private/var/mobile/Library/Berthkit";
    const std::string outside = root + "/private/var/root/secret";
    write(outside);
    write(tree + "/a/file");
    write(tree + "/stuck");
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/escape").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (tree + "/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((tree + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::link(outside.c_str(), (tree + "/linked").c_str()), 0);
    // The predicate limits the injected failure to one path, so the other entries really change
    // owner.
    platform::fs::failLchownsForTesting(
        [&](const std::string& path) { return path == tree + "/stuck"; }, EPERM);

    // The two are "/stuck", which fails by injection, and "/linked", which is refused. The empty
    // string in the list below stands for the top directory itself.
    EXPECT_EQ(service._changeOwnerTo(33, platform::fs::FileURL::fileURLWithPath(tree)), 2u);
    for (const char* entry : {"", "/a", "/a/file", "/escape", "/dangling", "/pipe"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(ownerOf(tree + entry), 33u);
    }
    EXPECT_EQ(ownerOf(tree + "/stuck"), 0u);
    // This file shares its inode with "/linked" and is the target of "/escape", so its unchanged
    // owner covers both ways of reaching it.
    EXPECT_EQ(ownerOf(outside), 0u);
}

TEST_F(BundlewrightServiceTest, AWalkOfNothingCountsItsError) {
    // A missing starting directory counts as one failure, so a result of 0 cannot hide it.
    EXPECT_EQ(service._changeOwnerTo(33, platform::fs::FileURL::fileURLWithPath(root + "/none")),
              1u);
}

} // namespace
