#pragma once

#include <cstdint>
#include <functional>

namespace crated {

class QRVClientConnection;

inline constexpr const char* kQRVRetryTestIdentifier = "com.velbin.retryTest";
inline constexpr const char* kQRVRetryTestCrashCounterKey = "CrashCounter";

// A hook for the clients' retry logic: the daemon ends once per request, a given number of
// times in a row, and then answers. The count left is kept in a data container of its own.
class QRVRetryTest {
public:
    // retryTestForUser:withNumCrashes:withError: may end the process without replying. A
    // stored count of 0 (left by a failed clean-up) counts as done. Always stores the code.
    static void retryTestForUser(QRVClientConnection& client, uint32_t userId, uint64_t numCrashes,
                                 uint64_t* error);

    // Tests: what runs instead of the 2-second wait and the exit.
    static void setCrashForTesting(std::function<void()> crash);
};

} // namespace crated
