#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::tube {
class Listener;
}

namespace platform::simkernel {

// The layout of a key-store notification: the standard 24-byte port message header (message
// identifier last) and two 32-bit words, word 0 at offset 24 and word 1 at offset 28.
struct PortMessageHeader {
    uint32_t bits = 0;
    uint32_t size = 0;
    uint32_t remotePort = 0;
    uint32_t localPort = 0;
    uint32_t voucher = 0;
    int32_t id = 0;
};
struct KeyStoreNotificationMessage {
    PortMessageHeader header;
    uint32_t word0 = 0;
    uint32_t word1 = 0;
};
static_assert(sizeof(PortMessageHeader) == 24);
static_assert(sizeof(KeyStoreNotificationMessage) == 32);

// Notification message identifiers.
inline constexpr int32_t kKeyStoreNotifyBackupKeys = 42;
inline constexpr int32_t kKeyStoreNotifyResaveBag = 43;
inline constexpr int32_t kKeyStoreNotifyRecoveryComplete = 44;

// receive() results.
inline constexpr uint32_t kPortReceiveSuccess = 0;
inline constexpr uint32_t kPortReceiveTimedOut = 0x10004003; // nothing queued
inline constexpr uint32_t kPortReceiveTooLarge = 0x10004004; // buffer smaller than the message

// A receive right checked in under a bootstrap name: a local-service listener of that name
// (the service manager's socket when it started the daemon for it, else one bound here).
// The kernel connects and sends each message's bytes; they queue here until received.
// Only root peers (the kernel stand-in runs as root) or this process's own user may send.
class NotificationPort : public std::enable_shared_from_this<NotificationPort> {
public:
    static Result<std::shared_ptr<NotificationPort>> checkIn(const std::string& serviceName);
    ~NotificationPort();
    NotificationPort(const NotificationPort&) = delete;
    NotificationPort& operator=(const NotificationPort&) = delete;

    const std::string& name() const { return name_; }

    // The port-receive source: the handler runs on `queue` once for every message that
    // arrives (it then calls receive()). Made suspended.
    void setEventHandler(std::shared_ptr<dispatch::Queue> queue, std::function<void()> handler);
    void resume();
    void cancel();

    // Takes the oldest message into buffer; kPortReceiveTimedOut when none is queued,
    // kPortReceiveTooLarge (the message is dropped, as a receive without the large-message
    // option does) when it does not fit.
    uint32_t receive(void* buffer, size_t capacity, size_t* size);

private:
    NotificationPort(std::string name, std::shared_ptr<tube::Listener> listener);
    void arrived(std::vector<uint8_t> bytes);

    const std::string name_;
    std::shared_ptr<tube::Listener> listener_;
    std::mutex mutex_;
    std::deque<std::vector<uint8_t>> queued_;
    std::shared_ptr<dispatch::Queue> queue_;
    std::function<void()> handler_;
    bool resumed_ = false;
    bool cancelled_ = false;
    size_t undelivered_ = 0; // arrivals before resume()
};

} // namespace platform::simkernel
