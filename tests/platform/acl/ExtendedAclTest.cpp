#include "platform/acl/ExtendedAcl.h"

#include "tests/support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform;
using namespace platform::acl;

namespace {

const Uuid kGroup = *Uuid::parse("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

class ExtendedAclTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        if (::setxattr(file.c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "no user extended attributes under " << dir.path();
    }
    void TearDown() override {
        if (acl)
            acl_free(acl);
    }
    // One entry built the way the container manager builds them.
    void append(acl_perm_t perms, acl_flag_t flags) {
        acl_entry_t entry = nullptr;
        ASSERT_EQ(acl_create_entry(&acl, &entry), 0);
        acl_permset_t permset = nullptr;
        ASSERT_EQ(acl_get_permset(entry, &permset), 0);
        ASSERT_EQ(acl_add_perm(permset, perms), 0);
        ASSERT_EQ(acl_set_permset(entry, permset), 0);
        acl_flagset_t flagset = nullptr;
        ASSERT_EQ(acl_get_flagset_np(entry, &flagset), 0);
        ASSERT_EQ(acl_add_flag_np(flagset, flags), 0);
        ASSERT_EQ(acl_set_flagset_np(entry, flagset), 0);
        ASSERT_EQ(acl_set_tag_type(entry, ACL_EXTENDED_ALLOW), 0);
        ASSERT_EQ(acl_set_qualifier(entry, kGroup.bytes().data()), 0);
    }

    testsupport::TempDir dir{"acl"};
    std::string file = dir.file("item");
    acl_t acl = acl_init(2);
};

} // namespace

TEST_F(ExtendedAclTest, StoresEntriesExactlyAndReadsThemBack) {
    append(0x3FFE, 0x160);
    append(0x624, 0);
    ASSERT_EQ(acl_set_file(file.c_str(), ACL_TYPE_EXTENDED, acl), 0);
    auto stored = readExtendedAcl(file);
    ASSERT_TRUE(stored);
    std::vector<AclEntry> expected{{ACL_EXTENDED_ALLOW, kGroup, 0x3FFE, 0x160},
                                   {ACL_EXTENDED_ALLOW, kGroup, 0x624, 0}};
    EXPECT_EQ(*stored, expected);

    // Setting again replaces the list; an empty list removes it.
    acl_t empty = acl_init(0);
    ASSERT_EQ(acl_set_file(file.c_str(), ACL_TYPE_EXTENDED, empty), 0);
    acl_free(empty);
    EXPECT_TRUE(readExtendedAcl(file)->empty());
}

TEST_F(ExtendedAclTest, RefusesWhatTheListCannotHold) {
    acl_entry_t entry = nullptr;
    ASSERT_EQ(acl_create_entry(&acl, &entry), 0);
    acl_permset_t permset = nullptr;
    acl_get_permset(entry, &permset);
    acl_flagset_t flagset = nullptr;
    acl_get_flagset_np(entry, &flagset);
    struct Case {
        const char* what;
        std::function<int()> call;
    } cases[] = {
        {"permission outside the thirteen", [&] { return acl_add_perm(permset, 0x1); }},
        {"unknown flag", [&] { return acl_add_flag_np(flagset, 0x8); }},
        {"undefined tag", [&] { return acl_set_tag_type(entry, ACL_UNDEFINED_TAG); }},
        {"entry without tag or qualifier",
         [&] { return acl_set_file(file.c_str(), ACL_TYPE_EXTENDED, acl); }},
        {"other list type", [&] { return acl_set_file(file.c_str(), acl_type_t(0), acl); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(acl_init(-1), nullptr);
}

TEST_F(ExtendedAclTest, NeverFollowsALinkToItsTarget) {
    append(0x3FBE, 0x10);
    std::string link = dir.file("link");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    EXPECT_EQ(acl_set_file(link.c_str(), ACL_TYPE_EXTENDED, acl), -1);
    EXPECT_TRUE(readExtendedAcl(file)->empty());
}

TEST_F(ExtendedAclTest, DescriptorFormSetsAndRemovesTheItemsList) {
    append(0x624, 0x20);
    std::string sub = dir.file("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    for (const std::string& path : {file, sub}) {
        SCOPED_TRACE(path);
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(acl_set_fd_np(fd, acl, ACL_TYPE_EXTENDED), 0);
        EXPECT_EQ(readExtendedAcl(path)->size(), 1u);
        acl_t empty = acl_init(0);
        EXPECT_EQ(acl_set_fd_np(fd, empty, ACL_TYPE_EXTENDED), 0);
        // Removing a list the item does not have is no error.
        EXPECT_EQ(acl_set_fd_np(fd, empty, ACL_TYPE_EXTENDED), 0);
        acl_free(empty);
        EXPECT_TRUE(readExtendedAcl(path)->empty());
        ::close(fd);
    }
    errno = 0;
    EXPECT_EQ(acl_set_fd_np(-1, acl, ACL_TYPE_EXTENDED), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(ExtendedAclTest, DecodingRejectsDamagedLists) {
    std::string good = encodeAcl({{ACL_EXTENDED_DENY, kGroup, 0x2, 0x20}});
    auto decoded = decodeAcl(good);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->at(0).tag, ACL_EXTENDED_DENY);
    for (const char* bad : {"", "velbin.acl 2\n", "velbin.acl 1\nallow nouuid 0x2 0x0\n",
                            "velbin.acl 1\nallow 0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 0x1 0x0\n",
                            "velbin.acl 1\nmaybe 0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 0x2 0x0\n",
                            "velbin.acl 1\nallow 0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 0x2\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeAcl(bad));
    }
    ASSERT_EQ(::setxattr(file.c_str(), kAclXattrName, "junk", 4, 0), 0);
    EXPECT_FALSE(readExtendedAcl(file));
}
