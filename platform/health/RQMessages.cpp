/*
 * Keeps a process-wide list of the recipient lists passed to each launch call, until it is
 * cleared. One mutex guards adding, reading and clearing.
 */
#include "platform/health/RQMessages.h"

#include <mutex>

namespace {

std::mutex& launchesMutex() {
    // Allocated once and never deleted, so it remains usable while other static objects are
    // destroyed at exit.
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::vector<std::vector<std::string>>& launches() {
    static auto* recorded = new std::vector<std::vector<std::string>>();
    return *recorded;
}

} // namespace

void RQLaunchToMessagesWithRecipients(const std::vector<std::string>& recipients) {
    std::lock_guard lock(launchesMutex());
    launches().push_back(recipients);
}

std::vector<std::vector<std::string>> RQRecordedMessagesLaunches() {
    std::lock_guard lock(launchesMutex());
    // The copy is made before the lock is released.
    return launches();
}

void RQClearRecordedMessagesLaunches() {
    std::lock_guard lock(launchesMutex());
    launches().clear();
}
