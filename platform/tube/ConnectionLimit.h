#pragma once

#include "platform/dispatch/Clock.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::tube {

// How many connections one user may hold on one service at once. Root and the kernel stand-in
// (this process's own user, as for the kernel's ports) are not counted. A refusal is logged
// with the pid once a burst: from the first refusal until the user is under its limit again,
// and no more often than kReportInterval for one user (a user once reported is remembered);
// the next report says how many went unreported.
class ConnectionLimit {
public:
    static constexpr std::size_t kDefaultPerUser = 256;
    // The setting: a whole number of connections a user, at least 1 (read when a listener is
    // made).
    static constexpr const char* kPerUserEnvironment = "VELBIN_TUBE_CONNECTIONS_PER_USER";
    static constexpr Clock::Duration kReportInterval = std::chrono::seconds(1);

    static std::size_t perUserFromEnvironment();
    static std::optional<std::size_t> parsePerUser(const char* text);

    ConnectionLimit(std::string serviceName, std::size_t perUser);

    struct Admission {
        bool admitted = false;
        // Counts the connection until it goes; null for those not counted.
        std::shared_ptr<void> slot;
    };
    Admission admit(uid_t uid, pid_t pid);

    std::size_t perUser() const { return perUser_; }
    std::size_t held(uid_t uid) const;
    static bool isExempt(uid_t uid);

private:
    struct User {
        std::size_t held = 0;
        bool refusing = false; // a burst is under way
        uint64_t unreported = 0;
        std::optional<Clock::TimePoint> reported;
    };
    // Outlives the limit: connections, and their slots, go on after the listener.
    struct Table {
        std::mutex mutex;
        std::map<uid_t, User> users;
    };
    class Slot;

    void refusedLocked(User& user, uid_t uid, pid_t pid);

    const std::string serviceName_;
    const std::size_t perUser_;
    std::shared_ptr<Table> table_;
};

} // namespace platform::tube
