#include "platform/membership/Membership.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/users/UserDatabase.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::membership;

namespace {

class MembershipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(createFreshDeviceRoot(root));
        setDeviceRoot(root);
        ASSERT_TRUE(writeFileAtomically(DevicePath(users::kGroupPath),
                                        "wheel:*:0:root\nsystemusers:*:299:\n"));
    }
    int resolve(const std::string& name, Uuid* out) {
        uint8_t bytes[16] = {};
        int rc = mbr_identifier_to_uuid(ID_TYPE_GROUPNAME, name.data(), name.size(), bytes);
        Uuid::Bytes b;
        std::memcpy(b.data(), bytes, 16);
        *out = Uuid(b);
        return rc;
    }

    testsupport::TempDir dir{"membership"};
    std::string root = dir.path() + "/watch";
};

} // namespace

TEST_F(MembershipTest, GroupDatabaseGivesAStableUuidPerGroup) {
    Uuid first, again, wheel;
    ASSERT_EQ(resolve("systemusers", &first), 0);
    ASSERT_EQ(resolve("systemusers", &again), 0);
    ASSERT_EQ(resolve("wheel", &wheel), 0);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, uuidForGroupId(299));
    EXPECT_NE(first, wheel);
}

TEST_F(MembershipTest, TableRowWinsOverTheGroupDatabase) {
    Uuid chosen = *Uuid::parse("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    ASSERT_TRUE(setGroupUuid("systemusers", chosen));
    ASSERT_TRUE(setGroupUuid("tableonly", Uuid::random()));
    Uuid got, tableOnly;
    ASSERT_EQ(resolve("systemusers", &got), 0);
    EXPECT_EQ(got, chosen);
    EXPECT_EQ(resolve("tableonly", &tableOnly), 0);
}

TEST_F(MembershipTest, UnknownNamesAndOtherIdentifierTypesFail) {
    Uuid unused;
    EXPECT_EQ(resolve("nosuchgroup", &unused), ENOENT);
    // The name is taken by its length, not up to a NUL.
    uint8_t bytes[16];
    EXPECT_EQ(mbr_identifier_to_uuid(ID_TYPE_GROUPNAME, "systemusersX", 11, bytes), 0);
    EXPECT_EQ(mbr_identifier_to_uuid(4, "systemusers", 11, bytes), EINVAL);
}
