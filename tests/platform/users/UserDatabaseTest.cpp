#include "platform/users/UserDatabase.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class UserDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(createFreshDeviceRoot(root));
        setDeviceRoot(root);
    }
    void writeDatabase(const char* devicePath, const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(DevicePath(devicePath), text));
    }

    testsupport::TempDir dir{"users"};
    std::string root = dir.path() + "/watch";
};

} // namespace

TEST_F(UserDatabaseTest, ReadsTheDevicesFilesNotTheHosts) {
    writeDatabase(users::kPasswdPath, "# comment\n"
                                      "broken line\n"
                                      "bad:*:x:1:Bad id:/nowhere:/bin/sh\n"
                                      "root:*:0:0:System Administrator:/private/var/root:/bin/sh\n"
                                      "mobile:*:501:501:Mobile User:/private/var/mobile:/bin/sh\n");
    auto mobile = users::getpwnam("mobile");
    ASSERT_TRUE(mobile);
    EXPECT_EQ(mobile->uid, 501u);
    EXPECT_EQ(mobile->gid, 501u);
    EXPECT_EQ(mobile->home, "/private/var/mobile");
    auto root0 = users::getpwuid(0);
    ASSERT_TRUE(root0);
    EXPECT_EQ(root0->name, "root");
    EXPECT_FALSE(users::getpwnam("bad"));
    EXPECT_FALSE(users::getpwuid(502));
    // A host account the device does not have stays unknown.
    EXPECT_FALSE(users::getpwnam("nobody"));
}

TEST_F(UserDatabaseTest, GroupsWithAndWithoutMembers) {
    writeDatabase(users::kGroupPath, "wheel:*:0:root,mobile\nsystemusers:*:299:\n");
    auto wheel = users::getgrnam("wheel");
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->members, (std::vector<std::string>{"root", "mobile"}));
    auto system = users::getgrgid(299);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->name, "systemusers");
    EXPECT_TRUE(system->members.empty());
    EXPECT_FALSE(users::getgrnam("staff"));
}

TEST_F(UserDatabaseTest, MissingFilesKnowNobody) {
    ASSERT_EQ(::unlink(DevicePath(users::kPasswdPath).c_str()), 0);
    EXPECT_FALSE(users::getpwuid(0));
}

TEST_F(UserDatabaseTest, AGroupOfManyMembersIsReadWholeAndTheScanGoesOn) {
    std::string members;
    for (int i = 0; i < 400; ++i)
        members += (i ? ",user" : "user") + std::to_string(i);
    writeDatabase(users::kGroupPath, "crowd:*:700:" + members + "\nstaff:*:20:\n");
    auto crowd = users::getgrnam("crowd");
    ASSERT_TRUE(crowd);
    ASSERT_EQ(crowd->members.size(), 400u);
    EXPECT_EQ(crowd->members.back(), "user399");
    auto staff = users::getgrgid(20);
    ASSERT_TRUE(staff);
    EXPECT_EQ(staff->name, "staff");
}
