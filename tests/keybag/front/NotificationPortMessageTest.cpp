/*
 * Feeds hand-built key store messages straight to lv_handle_port_message and checks the log lines
 * and whether the system bag file was saved again. SetUp makes the queues, opens the log and
 * registers the bag under handle 0; deliver then sends one message and waits for two queues, so a
 * test can look at the results at once. The IV in the bag file is the probe: a plain save keeps
 * it, a roll replaces it.
 */
#include "keybag/daemon/LVNotificationPort.h"
#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVLog.h"
#include "keybag/keystore/LVEffaceableStorage.h"
#include "keybag/keystore/LVKeyBagFiles.h"
#include "platform/log/LogSink.h"
#include "platform/simkernel/NotificationPort.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace lockvaultd {
namespace {

constexpr const char* kSystemBagFile = "/private/var/keybags/systembag.kb";

// The handler of the key store's port messages, fed directly; the daemon's lines collected.
class PortMessageTest : public testing::KeybagKernelTest {
protected:
    void SetUp() override {
        KeybagKernelTest::SetUp();
        lv_make_queues(false);
        handle_ = QLLogOpen("com.velbin.mobile.lockvaultd", kLVLogLevel);
        lockvaultd_set_disk_log(handle_);
        // Lines may arrive on a queue's thread while the test body searches them, so both sides
        // take mutex_.
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line.message);
        });
        installSystemBag();
        ASSERT_EQ(LVSaveSystemBagHandle(0, kLVDataVolumeBase, nullptr, 1, 0), 0);
    }
    void TearDown() override {
        // The sink captures this, so it goes before the fixture does; likewise the log handle is
        // withdrawn before it is closed.
        platform::log::setTestSink(nullptr);
        lockvaultd_set_disk_log(nullptr);
        QLLogClose(handle_);
        KeybagKernelTest::TearDown();
    }

    void deliver(int32_t id, uint32_t word0, uint32_t word1) {
        platform::simkernel::KeyStoreNotificationMessage m{};
        m.header.size = sizeof(m);
        m.header.id = id;
        m.word0 = word0;
        m.word1 = word1;
        lv_handle_port_message(reinterpret_cast<const uint8_t*>(&m), sizeof(m));
        // An empty synchronous block returns once the work queued ahead of it is done. The
        // passcode queue comes first, so work it hands on to the database queue is waited for too.
        lv_queues().passcode->sync([] {});
        lv_queues().database->sync([] {});
    }
    bool daemonLogged(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& l : lines_)
            if (l == text)
                return true;
        return false;
    }

    QLLogHandle* handle_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(PortMessageTest, ResaveOfTheSystemBagWithoutRollKeepsTheIV) {
    platform::Data iv = fileIV(kSystemBagFile);
    // word0 is the bag handle and word1 asks for the roll: 0, 0 logs "handle 0 with NO EFFACEABLE
    // ROLL".
    deliver(43, 0, 0);
    EXPECT_TRUE(daemonLogged("Updating Keybag handle 0 with NO EFFACEABLE ROLL"));
    EXPECT_TRUE(logged("LVUpdateKeyBag: Saved new keybag with result 0"));
    EXPECT_EQ(fileIV(kSystemBagFile), iv);
}

TEST_F(PortMessageTest, ResaveWithRollMakesANewWipeKey) {
    platform::Data iv = fileIV(kSystemBagFile);
    deliver(43, 0, 1);
    EXPECT_TRUE(daemonLogged("Updating Keybag handle 0 with EFFACEABLE ROLL"));
    EXPECT_NE(fileIV(kSystemBagFile), iv);
    // File and locker must carry the same new IV.
    EXPECT_EQ(fileIV(kSystemBagFile), lockerIV(kLVSystemBagLocker));
}

TEST_F(PortMessageTest, OtherBagsAndUnknownMessagesOnlyLog) {
    platform::Data iv = fileIV(kSystemBagFile);
    // Message 43 for a handle other than 0 saves nothing.
    deliver(43, 501, 0);
    deliver(45, 0, 0);
    deliver(44, 0, 7);
    EXPECT_FALSE(logged("Saved new keybag"));
    EXPECT_EQ(fileIV(kSystemBagFile), iv);
    EXPECT_TRUE(daemonLogged("port_msg error: 0"));
    EXPECT_TRUE(daemonLogged("jpk notification for recovery completion 7"));
}

} // namespace
} // namespace lockvaultd
