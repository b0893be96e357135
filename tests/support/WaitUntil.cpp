/*
 * Polls a condition against a steady-clock deadline, which changes to the wall clock do not move.
 * The condition is tested before the deadline, so even a zero timeout tests it once.
 */
#include "tests/support/WaitUntil.h"

#include <thread>

namespace testsupport {

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

} // namespace testsupport
