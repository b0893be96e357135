#include "platform/simkernel/NotificationPort.h"

#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>

namespace sk = platform::simkernel;
using simkerneltest::SimKernelTest;
using simkerneltest::UserClient;

namespace {

constexpr const char* kPortName = "com.velbin.mobile.lockvaultd.port";

// What the daemon's port handler received: one 96-byte receive per source event.
class PortRecorder {
public:
    struct Received {
        uint32_t code;
        size_t size;
        uint8_t bytes[96];
    };

    explicit PortRecorder(std::shared_ptr<sk::NotificationPort> port) : port_(std::move(port)) {
        port_->setEventHandler(platform::dispatch::Queue::serial("test.port"), [this] {
            Received r{};
            r.code = port_->receive(r.bytes, sizeof(r.bytes), &r.size);
            std::lock_guard lock(mutex_);
            received_.push_back(r);
            changed_.notify_all();
        });
        port_->resume();
    }
    ~PortRecorder() { port_->cancel(); }

    bool waitFor(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return received_.size() >= count; });
    }
    Received at(size_t i) {
        std::lock_guard lock(mutex_);
        return received_.at(i);
    }

private:
    std::shared_ptr<sk::NotificationPort> port_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> received_;
};

uint32_t wordAt(const uint8_t* bytes, size_t offset) {
    uint32_t word;
    std::memcpy(&word, bytes + offset, 4);
    return word;
}

class NotificationPortTest : public SimKernelTest {
protected:
    std::shared_ptr<sk::NotificationPort> checkInAndRegister() {
        auto port = sk::NotificationPort::checkIn(kPortName);
        EXPECT_TRUE(port.ok());
        if (!port)
            return nullptr;
        UserClient client;
        EXPECT_EQ(DKConnectSetNotificationPort(client.connect(), 0, **port, 42), 0u);
        EXPECT_EQ(DKConnectSetNotificationPort(client.connect(), 0, **port, 43), 0u);
        return *port;
    }
};

TEST_F(NotificationPortTest, MessagesArriveInThePortLayout) {
    auto port = checkInAndRegister();
    ASSERT_TRUE(port);
    PortRecorder recorder(port);

    ASSERT_TRUE(sk::injectPortMessage(43, 0, 0).ok());
    ASSERT_TRUE(sk::injectPortMessage(44, 0, 7).ok()); // not registered: the same port
    ASSERT_TRUE(recorder.waitFor(2));

    struct Case {
        int32_t id;
        uint32_t word0, word1;
    };
    const Case cases[] = {{43, 0, 0}, {44, 0, 7}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].id);
        auto r = recorder.at(i);
        EXPECT_EQ(r.code, sk::kPortReceiveSuccess);
        EXPECT_EQ(r.size, 32u);
        EXPECT_EQ(int32_t(wordAt(r.bytes, 20)), cases[i].id);
        EXPECT_EQ(wordAt(r.bytes, 24), cases[i].word0);
        EXPECT_EQ(wordAt(r.bytes, 28), cases[i].word1);
    }
}

TEST_F(NotificationPortTest, BackupKeysAnnounceThemselvesWith42) {
    auto port = checkInAndRegister();
    PortRecorder recorder(port);
    ASSERT_TRUE(sk::enqueueBackupKeyRecords(platform::Data(36, 1), true).ok());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(int32_t(wordAt(recorder.at(0).bytes, 20)), 42);
}

// A finished recovery unbinds the marked bag (status 0 only) and announces itself with 44.
TEST_F(NotificationPortTest, RecoveryCompleteSends44WithTheStatus) {
    auto port = checkInAndRegister();
    PortRecorder recorder(port);
    UserClient client;
    client.installSystemBag();
    auto bindAndMark = [&] {
        const platform::Data secret{1, 2, 3};
        ASSERT_EQ(client.call(kKeyStoreMethodSESetSecret, {0}, secret).code, 0u);
        ASSERT_EQ(client.call(kKeyStoreMethodSERequestRecovery, {0}).code, 0u);
    };
    bindAndMark();
    ASSERT_TRUE(sk::completeSecureElementRecovery(5).ok());
    EXPECT_TRUE(client.lockState(0) & kKeyStoreLockStateSEBound);
    ASSERT_TRUE(sk::completeSecureElementRecovery(0).ok());
    EXPECT_TRUE(client.lockState(0) & kKeyStoreLockStateSEBound); // no longer marked
    ASSERT_EQ(client.call(kKeyStoreMethodSERequestRecovery, {0}).code, 0u);
    ASSERT_TRUE(sk::completeSecureElementRecovery(0).ok());
    EXPECT_FALSE(client.lockState(0) & kKeyStoreLockStateSEBound);

    ASSERT_TRUE(recorder.waitFor(3));
    const uint32_t statuses[] = {5, 0, 0};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(int32_t(wordAt(recorder.at(i).bytes, 20)), 44);
        EXPECT_EQ(wordAt(recorder.at(i).bytes, 28), statuses[i]);
    }
}

TEST_F(NotificationPortTest, RegistrationSurvivesAKernelRestart) {
    auto port = checkInAndRegister();
    PortRecorder recorder(port);
    restartKernel();
    ASSERT_TRUE(sk::injectPortMessage(43, 0, 1).ok());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(wordAt(recorder.at(0).bytes, 28), 1u);
}

TEST_F(NotificationPortTest, NoPortOrAGonePortFailsTheHook) {
    EXPECT_FALSE(sk::injectPortMessage(43, 0, 0).ok());
    auto port = checkInAndRegister();
    port->cancel();
    EXPECT_FALSE(sk::injectPortMessage(43, 0, 0).ok());
}

TEST_F(NotificationPortTest, ReceiveIntoASmallBufferOrAnEmptyPort) {
    auto port = checkInAndRegister();
    uint8_t small[16];
    size_t size = 0;
    EXPECT_EQ(port->receive(small, sizeof(small), &size), sk::kPortReceiveTimedOut);
    ASSERT_TRUE(sk::injectPortMessage(43, 0, 0).ok());
    EXPECT_EQ(port->receive(small, sizeof(small), &size), sk::kPortReceiveTooLarge);
    EXPECT_EQ(port->receive(small, sizeof(small), &size), sk::kPortReceiveTimedOut);
}

TEST_F(NotificationPortTest, RegistrationErrors) {
    auto port = sk::NotificationPort::checkIn(kPortName);
    ASSERT_TRUE(port.ok());
    UserClient client;
    EXPECT_EQ(DKConnectSetNotificationPort(client.connect(), 1, **port, 42),
              0xE00002C7u);                                                 // kDKReturnUnsupported
    EXPECT_EQ(DKConnectSetNotificationPort(0, 0, **port, 42), 0xE00002C2u); // kDKReturnBadArgument
    // A second check-in of a live port's name fails, as a second receive right would.
    EXPECT_FALSE(sk::NotificationPort::checkIn(kPortName).ok());
}

} // namespace
