/*
 * Holds the progress dictionary of one phase under a mutex and sends all of it to the registry
 * whenever a setter changes a value. The getters read the local copy without asking the registry,
 * so a change made through another object does not show here.
 */
#include "platform/workspace/RNInstallProgress.h"

#include "platform/workspace/RNApplicationWorkspace.h"
#include "platform/workspace/RNProgressKeys.h"

namespace platform::workspace {

RNInstallProgress::RNInstallProgress(RNApplicationWorkspace& workspace,
                                     std::string bundleIdentifier, const Dictionary& state)
    : workspace_(workspace), bundleIdentifier_(std::move(bundleIdentifier)), state_(state) {}

// A state without the key reads as 0, as in the getters below.
int64_t RNInstallProgress::phase() const {
    std::lock_guard lock(mutex_);
    return getOr<int64_t>(state_, progress::phase, 0);
}
int64_t RNInstallProgress::installState() const {
    std::lock_guard lock(mutex_);
    return getOr<int64_t>(state_, progress::installState, 0);
}
int64_t RNInstallProgress::totalUnitCount() const {
    std::lock_guard lock(mutex_);
    return getOr<int64_t>(state_, progress::totalUnitCount, 0);
}
int64_t RNInstallProgress::completedUnitCount() const {
    std::lock_guard lock(mutex_);
    return getOr<int64_t>(state_, progress::completedUnitCount, 0);
}
bool RNInstallProgress::setInstallState(int64_t state) {
    return set(progress::installState, state);
}
bool RNInstallProgress::setTotalUnitCount(int64_t count) {
    return set(progress::totalUnitCount, count);
}
bool RNInstallProgress::setCompletedUnitCount(int64_t count) {
    return set(progress::completedUnitCount, count);
}

Dictionary RNInstallProgress::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool RNInstallProgress::set(const char* key, int64_t value) {
    Dictionary change;
    {
        std::lock_guard lock(mutex_);
        state_[key] = value;
        change = state_;
    }
    // Sent from a copy once the lock is released, so readers do not wait for workspaced. The local
    // value stays changed even when this returns false.
    return workspace_.writeInstallProgress(bundleIdentifier_, change);
}

} // namespace platform::workspace
