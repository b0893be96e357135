/*
 * Standardises container trees on disk and compares owner, mode and access list of the items
 * before and after. For a system container the items lose their owner and mode bits and are
 * reached through entries for one group, while the container's own directory keeps both and gets a
 * list of its own. The metadata file and the targets of links must stay untouched throughout. The
 * group's UUID has to be registered before any list can be made, which SetUp does and one test
 * undoes.
 */
#include "containers/storage/QRVSystemContainerACLs.h"

#include "containers/front/QRVError.h"
#include "containers/storage/QRVMetadata.h"
#include "platform/acl/ExtendedAcl.h"
#include "platform/membership/Membership.h"
#include "tests/containers/storage/StorageFixture.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using namespace crated;
using platform::Error;
using platform::acl::AclEntry;
using platform::acl::readExtendedAcl;
namespace fs = std::filesystem;

namespace {

// Stands for the group "systemusers" once SetUp has registered it; every entry expected here names
// it.
const platform::Uuid kSystemUsers = *platform::Uuid::parse("11112222-3333-4444-5555-666677778888");

class QRVSystemContainerACLsTest : public storagetest::StorageFixture {
protected:
    void SetUp() override {
        StorageFixture::SetUp();
        // A skip in the base SetUp returns from that function only. Without this check the tree
        // would be built with no kernel started.
        if (IsSkipped())
            return;
        ASSERT_TRUE(platform::membership::setGroupUuid("systemusers", kSystemUsers));
        container = at("/private/var/containers/Data/System/com.velbin.geolocd");
        // Lies outside the container and is reached from it by a link, to show whether a walk
        // follows links.
        outside = at("/private/var/root/outside");
        fs::create_directories(container + "/Library/Preferences");
        file(container + "/Library/Preferences/p.plist", 0600);
        file(container + "/tool", 0700);
        file(container + "/" + kQRVMetadataFileName, 0644);
        fs::create_symlink(outside, container + "/Library/link");
        file(outside, 0640);
        // Set explicitly because the mode of a created directory depends on the umask, and a test
        // below expects exactly 0755 to survive.
        ASSERT_EQ(::chmod(container.c_str(), 0755), 0);
    }

    static void file(const std::string& path, mode_t mode) {
        // The mode given to open is reduced by the umask and ignored for a file that exists, so
        // fchmod sets it once more exactly.
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, mode);
        ASSERT_GE(fd, 0) << path;
        ::fchmod(fd, mode);
        ::close(fd);
    }

    // A list that cannot be read comes back empty, but the failure is recorded, so it cannot pass
    // for an item without entries.
    static std::vector<AclEntry> aclOf(const std::string& path) {
        auto entries = readExtendedAcl(path);
        EXPECT_TRUE(entries) << path;
        return entries ? *entries : std::vector<AclEntry>{};
    }

    static AclEntry allow(uint32_t permissions, uint32_t flags) {
        return {platform::acl::ACL_EXTENDED_ALLOW, kSystemUsers, permissions, flags};
    }

    const QRVFileManager& manager() const { return QRVFileManager::defaultManager(); }

    std::string container;
    std::string outside;
};

} // namespace

TEST_F(QRVSystemContainerACLsTest, SystemContainerItemsGetTheGroupsEntriesAndNoOwner) {
    Error error;
    ASSERT_TRUE(standardizeACLsForSystemContainerAtURL(
        manager(), FileURL::fileURLWithPath(container, true), &error))
        << error.description();

    // Directories and files get different entries: 0x3FBE is 0x3FFE without the bit 0x40, and the
    // flags are 0x60 for directories and 0x10 for files. The executable file "tool" is treated
    // like p.plist.
    struct Case {
        std::string path;
        std::vector<AclEntry> acl;
    } items[] = {
        {container + "/Library", {allow(0x3FFE, 0x60)}},
        {container + "/Library/Preferences", {allow(0x3FFE, 0x60)}},
        {container + "/Library/Preferences/p.plist", {allow(0x3FBE, 0x10)}},
        {container + "/tool", {allow(0x3FBE, 0x10)}},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.path);
        auto st = statOf(item.path);
        // The modes were 0600 and 0700 before; now no bit is left, and access rests on the list
        // alone.
        EXPECT_EQ(st.st_mode & 07777, 0u);
        EXPECT_EQ(st.st_uid, kQRVNobodyId);
        EXPECT_EQ(st.st_gid, kQRVNobodyId);
        EXPECT_EQ(aclOf(item.path), item.acl);
    }
    // The container's own directory keeps owner and mode and carries the two top-level entries.
    auto top = statOf(container);
    EXPECT_EQ(top.st_mode & 07777, 0755u);
    EXPECT_EQ(top.st_uid, 0u);
    EXPECT_EQ(aclOf(container), (std::vector<AclEntry>{allow(0x3FFE, 0x160), allow(0x624, 0)}));

    // The metadata file and whatever a link points at stay as they were.
    std::string metadata = container + "/" + kQRVMetadataFileName;
    EXPECT_EQ(statOf(metadata).st_mode & 07777, 0644u);
    EXPECT_EQ(statOf(metadata).st_uid, 0u);
    EXPECT_TRUE(aclOf(metadata).empty());
    EXPECT_EQ(statOf(outside).st_mode & 07777, 0640u);
    EXPECT_EQ(statOf(outside).st_uid, 0u);
    EXPECT_TRUE(aclOf(outside).empty());
    // The link itself is given to nobody, as statOf does not follow it, while the file it leads to
    // keeps its owner.
    EXPECT_EQ(statOf(container + "/Library/link").st_uid, kQRVNobodyId);
}

TEST_F(QRVSystemContainerACLsTest, NotASystemContainerTheRootIsStandardisedToo) {
    ASSERT_TRUE(
        standardizeACLsAtURL(manager(), FileURL::fileURLWithPath(container, true), false, nullptr));
    // With false for the system container argument, the root is handled like any directory below
    // it: mode 0 and the single inherited kind of entry, not the two top-level ones.
    EXPECT_EQ(statOf(container).st_mode & 07777, 0u);
    EXPECT_EQ(aclOf(container), (std::vector<AclEntry>{allow(0x3FFE, 0x60)}));
}

TEST_F(QRVSystemContainerACLsTest, TopLevelListAlone) {
    std::string fresh = at("/private/var/containers/Shared/SystemGroup/G");
    fs::create_directories(fresh);
    Error error;
    ASSERT_TRUE(
        setTopLevelSystemContainerACLAtURL(manager(), FileURL::fileURLWithPath(fresh), &error));
    EXPECT_EQ(aclOf(fresh), (std::vector<AclEntry>{allow(0x3FFE, 0x160), allow(0x624, 0)}));
    // A missing path is an error here, and the message names it.
    EXPECT_FALSE(setTopLevelSystemContainerACLAtURL(
        manager(), FileURL::fileURLWithPath(fresh + "/missing"), &error));
    EXPECT_EQ(error.code(), 63); // kQRVErrorACLFailed
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.localizedDescription().rfind("Failed to set ACL on " + fresh + "/missing: ", 0),
              0u);
}

TEST_F(QRVSystemContainerACLsTest, WithoutTheGroupNoListCanBeMade) {
    // The group file keeps only wheel, and the membership table is deleted next. With both gone
    // the name systemusers has no UUID to resolve to.
    ASSERT_TRUE(platform::writeFileAtomically(at(platform::users::kGroupPath), "wheel:*:0:\n"));
    ASSERT_EQ(::unlink(at(platform::membership::kGroupTablePath).c_str()), 0);
    Error error;
    EXPECT_FALSE(standardizeACLsForSystemContainerAtURL(
        manager(), FileURL::fileURLWithPath(container, true), &error));
    EXPECT_EQ(error.code(), 63); // kQRVErrorACLFailed
    EXPECT_EQ(error.localizedDescription().rfind("mbr_identifier_to_uuid() failed: ", 0), 0u);
    // The mode is still there: cleared bits without a list to replace them would have left the
    // file closed to its users.
    EXPECT_EQ(statOf(container + "/tool").st_mode & 07777, 0700u);
}

TEST_F(QRVSystemContainerACLsTest, EveryContainerOfAClassRoot) {
    FileURL classRoot = FileURL::fileURLWithPath(at("/private/var/containers/Data/System"), true);
    // A second container beside the one from SetUp, so that stopping after the first would show.
    std::string second = classRoot.path() + "/SECOND";
    fs::create_directories(second + "/Documents");
    ASSERT_TRUE(standardizeAllSystemContainerACLsAtURL(manager(), classRoot, nullptr));
    EXPECT_EQ(aclOf(second + "/Documents"), (std::vector<AclEntry>{allow(0x3FFE, 0x60)}));
    EXPECT_EQ(aclOf(container + "/tool"), (std::vector<AclEntry>{allow(0x3FBE, 0x10)}));

    // A class root that does not exist holds no containers, which counts as success. The ownership
    // function below treats a missing path as a failure.
    EXPECT_TRUE(standardizeAllSystemContainerACLsAtURL(
        manager(), FileURL::fileURLWithPath(at("/private/var/containers/Nowhere"), true), nullptr));
    EXPECT_TRUE(standardizeAllSystemContainerACLsAtURL(
        manager(), FileURL::fileURLWithPath(container + "/Library/Preferences/x", true), nullptr));
}

TEST_F(QRVSystemContainerACLsTest, OwnershipAndModesOfATree) {
    // Changed from 0755 so that the expected 0755 must come from the call and not from SetUp.
    ASSERT_EQ(::chmod(container.c_str(), 0700), 0);
    Error error;
    ASSERT_TRUE(standardizeOwnershipAtURL(manager(), FileURL::fileURLWithPath(container, true), 501,
                                          501, &error))
        << error.description();
    // Directories become 0755. A file's result depends on its old mode: p.plist goes from 0600 to
    // 0644, while the executable tool goes from 0700 to 0755.
    struct Case {
        std::string path;
        mode_t mode;
    } items[] = {
        {container, 0755},
        {container + "/Library/Preferences", 0755},
        {container + "/Library/Preferences/p.plist", 0644},
        {container + "/tool", 0755},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.path);
        auto st = statOf(item.path);
        EXPECT_EQ(st.st_mode & 07777, item.mode);
        EXPECT_EQ(st.st_uid, 501u);
        EXPECT_EQ(st.st_gid, 501u);
    }
    // The same two exceptions as for access lists: the metadata file is passed over and the link
    // is not followed.
    EXPECT_EQ(statOf(container + "/" + kQRVMetadataFileName).st_uid, 0u);
    EXPECT_EQ(statOf(outside).st_uid, 0u);

    EXPECT_FALSE(standardizeOwnershipAtURL(
        manager(), FileURL::fileURLWithPath(container + "/missing"), 501, 501, &error));
}
