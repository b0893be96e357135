#pragma once

#include <string>

namespace platform::daemon {

// Where each daemon says what holds it busy, for a person (`watch status`) or a test to read:
// <root>/private/var/run/daemons/<name>.plist, a dictionary of its pid, the names of its open
// transactions, its held power assertions and its disk log. Rewritten when one of them
// changes; a file whose pid no longer runs is a leftover.
inline constexpr const char* kDaemonActivityDevicePath = "/private/var/run/daemons";
inline constexpr const char* kActivityPidKey = "PID";
inline constexpr const char* kActivityTransactionsKey = "Transactions";
inline constexpr const char* kActivityPowerAssertionsKey = "PowerAssertions";
inline constexpr const char* kActivityLogKey = "Log";

class ActivityPublisher {
public:
    // Publishes now and then every quarter of a second while the process runs. `diskLog` is a
    // host path, empty when the daemon keeps none.
    static void start(const std::string& daemonName, const std::string& diskLog);
};

} // namespace platform::daemon
