#include "keybag/daemon/LVDaemonState.h"
#include "keybag/daemon/LVStartup.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/svcmgr/EventStream.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace lockvaultd {
namespace {

constexpr const char* kCache = "/private/var/keybags/backup/backup_keys_cache.db";
constexpr const char* kOldCache = "/private/var/keybags/backup/backup_keys_cache_old.db";

class FirstUnlockTest : public testing::KeybagKernelTest {
protected:
    void makeDatabase(const char* path, int32_t protectionClass) {
        std::filesystem::create_directories(hostPath("/private/var/keybags/backup"));
        std::ofstream(hostPath(path)) << "db";
        int fd = ::open(hostPath(path).c_str(), O_RDONLY);
        ASSERT_EQ(platform::fs::setProtectionClass(fd, protectionClass),
                  0);
        ::close(fd);
    }
    int32_t classOf(const char* path) {
        int fd = ::open(hostPath(path).c_str(), O_RDONLY);
        int32_t c = -1;
        platform::fs::getProtectionClass(fd, &c);
        ::close(fd);
        return c;
    }
    static platform::Dictionary event(const char* name) {
        return {{platform::svcmgr::kEventNameKey, platform::Value(name)}};
    }
};

TEST_F(FirstUnlockTest, OtherEventsChangeNothing) {
    makeDatabase(kCache, platform::fs::kProtectionClassD);
    lv_handle_matching_event(event("com.velbin.mobile.lockvaultd.lock_status"));
    lv_handle_matching_event({});
    EXPECT_FALSE(lv_first_unlock_seen());
    EXPECT_EQ(classOf(kCache), platform::fs::kProtectionClassD);
}

TEST_F(FirstUnlockTest, DatabasesMoveToClassCOrAreDeleted) {
    makeDatabase(kCache, platform::fs::kProtectionClassD);
    makeDatabase(kOldCache, platform::fs::kProtectionClassA);
    // While locked the kernel refuses to move a class A file.
    installSystemBag();
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(true).ok());

    lv_handle_matching_event(event("com.velbin.mobile.lockvaultd.first_unlock"));
    EXPECT_TRUE(lv_first_unlock_seen());
    EXPECT_EQ(classOf(kCache), platform::fs::kProtectionClassC);
    EXPECT_FALSE(fileExists(kOldCache)) << "what cannot be given class C is deleted";
}

} // namespace
} // namespace lockvaultd
