#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace platform::workspace {

class RNApplicationWorkspace;

// A placeholder's install progress of one phase. Every change is written through to the
// registry, so another process asking for the same progress sees it.
class RNInstallProgress {
public:
    RNInstallProgress(RNApplicationWorkspace& workspace, std::string bundleIdentifier,
                      const Dictionary& state);

    const std::string& bundleIdentifier() const { return bundleIdentifier_; }
    int64_t phase() const;
    int64_t installState() const;
    int64_t totalUnitCount() const;
    int64_t completedUnitCount() const;
    // False when the registry could not take the change (the placeholder is gone).
    bool setInstallState(int64_t state);
    bool setTotalUnitCount(int64_t count);
    bool setCompletedUnitCount(int64_t count);

    Dictionary state() const;

private:
    bool set(const char* key, int64_t value);

    RNApplicationWorkspace& workspace_;
    const std::string bundleIdentifier_;
    mutable std::mutex mutex_;
    Dictionary state_;
};

} // namespace platform::workspace
