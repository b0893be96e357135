#include "installhelper/utilities/ZEErrors.h"
#include "platform/acl/ExtendedAcl.h"
#include "platform/fs/Lchown.h"
#include "tests/installhelper/PosixAclFixture.h"
#include "tests/installhelper/ZEFileFixture.h"
#include "tests/installhelper/ZELogCapture.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using platform::Error;

namespace {

class ZEOwnershipTest : public installhelpertest::ZEFileFixture {
protected:
    void SetUp() override {
        ZEFileFixture::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "changing owners needs root";
    }

    void setACL(const std::string& devicePath) {
        using namespace platform::acl;
        acl_t acl = acl_init(1);
        acl_entry_t entry = nullptr;
        ASSERT_EQ(acl_create_entry(&acl, &entry), 0);
        acl_set_tag_type(entry, ACL_EXTENDED_ALLOW);
        platform::Uuid qualifier = platform::Uuid::random();
        acl_set_qualifier(entry, qualifier.bytes().data());
        acl_permset_t permset = nullptr;
        acl_get_permset(entry, &permset);
        acl_add_perm(permset, ACL_READ_DATA);
        acl_set_permset(entry, permset);
        ASSERT_EQ(acl_set_file(device(devicePath).c_str(), ACL_TYPE_EXTENDED, acl), 0);
        acl_free(acl);
    }
    size_t aclEntries(const std::string& devicePath) {
        auto entries = platform::acl::readExtendedAcl(device(devicePath));
        return entries ? entries->size() : 999;
    }
};

TEST_F(ZEOwnershipTest, NormalizesOwnerModesAndACLs) {
    if (!userXattrsSupported())
        GTEST_SKIP() << "no user xattrs";
    makeDirectory("/var/x/t/sub");
    writeFile("/var/x/t/sub/tool");
    ::chmod(device("/var/x/t/sub/tool").c_str(), 04644);
    ::chmod(device("/var/x/t/sub").c_str(), 0700);
    ASSERT_EQ(::symlink("sub/tool", device("/var/x/t/inner").c_str()), 0);
    setACL("/var/x/t/sub/tool");
    setACL("/var/x/t/sub");
    // And the lists the file system enforces: a named user's access, a folder's default.
    const bool posix = installhelpertest::setNamedUserAcl(device("/var/x/t/sub/tool"), 501) &&
                       installhelpertest::setNamedUserAcl(device("/var/x/t/sub"), 501,
                                                          installhelpertest::kPosixDefaultAcl);
    Error error;
    ASSERT_TRUE(manager().standardizeOwnershipAtURL(url("/var/x/t"), 33, 33, true, true, &error))
        << error.description();
    for (const char* path : {"/var/x/t", "/var/x/t/sub", "/var/x/t/sub/tool", "/var/x/t/inner"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(status(path).st_uid, 33u);
        EXPECT_EQ(status(path).st_gid, 33u);
    }
    EXPECT_EQ(status("/var/x/t/sub").st_mode & 07777, 0755u);
    EXPECT_EQ(status("/var/x/t/sub/tool").st_mode & 07777, 0644u);
    EXPECT_EQ(aclEntries("/var/x/t/sub/tool"), 0u);
    EXPECT_EQ(aclEntries("/var/x/t/sub"), 0u);
    if (posix) {
        EXPECT_FALSE(installhelpertest::hasPosixAcl(device("/var/x/t/sub/tool")));
        EXPECT_FALSE(installhelpertest::hasPosixAcl(device("/var/x/t/sub"),
                                                    installhelpertest::kPosixDefaultAcl));
    }
}

TEST_F(ZEOwnershipTest, EscapingLinksFailWhenValidated) {
    struct Case {
        const char* name;
        const char* target;
        bool accepted;
    };
    const Case cases[] = {
        {"inside", "sub/f", true},
        {"climbs out", "../elsewhere", false},
        {"absolute", "/private/var", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeDirectory("/var/x/t/sub");
        ASSERT_EQ(::symlink(c.target, device("/var/x/t/l").c_str()), 0);
        Error error;
        EXPECT_EQ(manager().standardizeOwnershipAtURL(url("/var/x/t"), 33, 33, true, false, &error),
                  c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(error.code(), 70);
            auto legacy = error.userInfo().find(installhelper::kZELegacyErrorStringKey);
            ASSERT_NE(legacy, error.userInfo().end());
            EXPECT_EQ(legacy->second, platform::Value("InvalidSymlink"));
        }
        // Not validated, the same link passes.
        EXPECT_TRUE(
            manager().standardizeOwnershipAtURL(url("/var/x/t"), 33, 33, false, false, &error));
        ::unlink(device("/var/x/t/l").c_str());
    }
}

TEST_F(ZEOwnershipTest, RootFilesLinkedFromOutsideAreLeftWhollyAlone) {
    makeDirectory("/var/x/t");
    writeFile("/var/x/secret");
    ASSERT_EQ(::chown(device("/var/x/secret").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(device("/var/x/secret").c_str(), 0600), 0);
    const bool xattrs = userXattrsSupported();
    if (xattrs)
        setACL("/var/x/secret");
    ASSERT_EQ(::link(device("/var/x/secret").c_str(), device("/var/x/t/planted").c_str()), 0);
    writeFile("/var/x/t/mine");
    // A hard link that belongs to someone else is no risk to the superuser's files.
    writeFile("/var/x/t/shared");
    ASSERT_EQ(::chown(device("/var/x/t/shared").c_str(), 501, 501), 0);
    ASSERT_EQ(::link(device("/var/x/t/shared").c_str(), device("/var/x/t/shared2").c_str()), 0);
    installhelpertest::ZELogCapture log;
    Error error;
    EXPECT_TRUE(manager().standardizeOwnershipAtURL(url("/var/x/t"), 33, 33, true, true, &error));
    EXPECT_EQ(status("/var/x/secret").st_uid, 0u);
    EXPECT_EQ(status("/var/x/secret").st_mode & 07777, 0600u);
    if (xattrs) {
        EXPECT_EQ(aclEntries("/var/x/secret"), 1u);
    }
    EXPECT_EQ(status("/var/x/t/mine").st_uid, 33u);
    EXPECT_EQ(status("/var/x/t/shared").st_uid, 33u);
    EXPECT_TRUE(log.has("Not changing the owner of " + device("/var/x/t/planted")));
}

TEST_F(ZEOwnershipTest, FifosAndDeviceNodesAreNeverOpened) {
    makeDirectory("/var/x/t");
    ASSERT_EQ(::mkfifo(device("/var/x/t/fifo").c_str(), 0600), 0);
    // The null device's numbers: harmless were it opened, but it must not be.
    ASSERT_EQ(::mknod(device("/var/x/t/node").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    Error error;
    EXPECT_TRUE(manager().standardizeOwnershipAtURL(url("/var/x/t"), 33, 33, true, true, &error))
        << error.description();
    EXPECT_EQ(status("/var/x/t/fifo").st_uid, 33u);
    EXPECT_EQ(status("/var/x/t/fifo").st_mode & 07777, 0644u);
    EXPECT_EQ(status("/var/x/t/node").st_mode & 07777, 0644u);
}

TEST_F(ZEOwnershipTest, AFailedChownIsOnlyLogged) {
    makeDirectory("/var/x/t");
    writeFile("/var/x/t/stuck");
    writeFile("/var/x/t/fine");
    std::string stuck = device("/var/x/t/stuck");
    platform::fs::failLchownsForTesting([stuck](const std::string& path) { return path == stuck; },
                                        EPERM);
    installhelpertest::ZELogCapture log;
    Error error;
    EXPECT_TRUE(manager().standardizeOwnershipAtURL(url("/var/x/t"), 33, 33, false, false, &error));
    platform::fs::failLchownsForTesting({}, 0);
    EXPECT_TRUE(log.has("Could not chown " + stuck + ": Operation not permitted"));
    EXPECT_EQ(status("/var/x/t/stuck").st_uid, 0u);
    EXPECT_EQ(status("/var/x/t/fine").st_uid, 33u);
}

TEST_F(ZEOwnershipTest, OddNamesAreWalkedLikeAnyOther) {
    makeDirectory("/var/x/t");
    for (const char* name : {"line\nbreak", " -rf", "%s%@", "\xff\xfe"}) {
        SCOPED_TRACE(name);
        writeFile(std::string("/var/x/t/") + name);
    }
    Error error;
    ASSERT_TRUE(manager().standardizeOwnershipAtURL(url("/var/x/t"), 33, 33, true, true, &error));
    for (const char* name : {"line\nbreak", " -rf", "%s%@", "\xff\xfe"})
        EXPECT_EQ(status(std::string("/var/x/t/") + name).st_uid, 33u) << name;
}

TEST_F(ZEOwnershipTest, StagedSpecialFilesCopyWithoutBlockingOrFailClearly) {
    makeDirectory("/var/x/t");
    ASSERT_EQ(::mkfifo(device("/var/x/t/fifo").c_str(), 0600), 0);
    Error error;
    ASSERT_TRUE(manager().copyItemAtURL(url("/var/x/t"), url("/var/x/c"), &error));
    EXPECT_TRUE(S_ISFIFO(status("/var/x/c/fifo").st_mode));
    ASSERT_EQ(::mknod(device("/var/x/t/node").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    EXPECT_FALSE(manager().copyItemAtURL(url("/var/x/t"), url("/var/x/d"), &error));
    EXPECT_EQ(error.code(), ENOTSUP);
}

TEST_F(ZEOwnershipTest, AMissingRootFailsTheWalk) {
    Error error;
    EXPECT_FALSE(
        manager().standardizeOwnershipAtURL(url("/var/x/none"), 33, 33, true, true, &error));
    EXPECT_EQ(error.code(), ENOENT);
}

} // namespace
