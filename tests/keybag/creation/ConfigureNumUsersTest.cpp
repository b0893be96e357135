#include "keybag/creation/LVSessionCreation.h"
#include "platform/devinfo/DeviceInformation.h"

#include <gtest/gtest.h>

namespace lockvaultd {
namespace {

class ConfigureNumUsersTest : public ::testing::Test {
protected:
    void TearDown() override { platform::devinfo::resetAnswersForTesting(); }
    static void setDataMB(int64_t megabytes) {
        platform::devinfo::setAnswerForTesting(
            "DiskUsage", platform::Dictionary{{"DiskBytes", megabytes * 1048576},
                                              {"SystemBytes", int64_t(0)},
                                              {"DataBytes", megabytes * 1048576}});
    }
};

TEST_F(ConfigureNumUsersTest, SizesTheDeviceFromItsDataCapacity) {
    struct Case {
        const char* name;
        int64_t dataMB;
        int32_t requested;
        int32_t users;
        int64_t eachMB;
        int64_t offsetMB;
    };
    const Case cases[] = {
        {"12,000 MB, none requested", 12000, -1, 10, 700, 4096},
        {"12,000 MB, fewer than the maximum", 12000, 3, 3, 2634, 4096},
        {"12,000 MB, the maximum itself", 12000, 7, 7, 1024, 4096},
        {"12,000 MB, more than the maximum", 12000, 9, 7, 1024, 4096},
        {"a count of zero counts as none", 12000, 0, 10, 700, 4096},
        {"a negative count counts as none", 12000, -5, 10, 700, 4096},
        {"the middle tier", 20000, 2, 2, 5904, 8192},
        {"the top tier", 40000, 20, 11, 2048, 16384},
        {"the top tier, none requested", 40000, -1, 10, 2300, 16384},
        {"less data than the system offset leaves no space", 2000, -1, 10, 0, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setDataMB(c.dataMB);
        int64_t each = -1, total = -1, offset = -1;
        EXPECT_EQ(configureNumUsers(c.requested, &each, &total, &offset), c.users);
        EXPECT_EQ(each, c.eachMB);
        EXPECT_EQ(total, c.dataMB);
        EXPECT_EQ(offset, c.offsetMB);
    }
}

TEST_F(ConfigureNumUsersTest, DiskSizeIsTheDataCapacity) {
    platform::devinfo::setAnswerForTesting("DiskUsage",
                                           platform::Dictionary{{"DiskBytes", int64_t(30)},
                                                                {"SystemBytes", int64_t(10)},
                                                                {"DataBytes", int64_t(20)}});
    EXPECT_EQ(getDiskSize(), 20);
    platform::devinfo::setAnswerForTesting("DiskUsage", platform::Value("not a dictionary"));
    EXPECT_EQ(getDiskSize(), 0);
}

} // namespace
} // namespace lockvaultd
