#pragma once

#include "migrator/KQIncident.h"

#include <cstdint>
#include <mutex>
#include <sys/types.h>

namespace carryover {

// The stackshot of the migrator and its plug-in processes that each incident leaves, through
// the crash-report library, loaded by its path on first use.
class KQDiagnostics {
public:
    static constexpr uint64_t kStackshotExceptionCode = 0xbadedbad;

    static KQDiagnostics& sharedInstance();

    // Without the library or its entry point the incident simply has no stackshot.
    void captureDiagnosticsForIncident(const KQIncident& incident, bool async);

    // Forgets the loaded entry points, so the next capture looks the library up again.
    void resetForTesting();

private:
    using WriteStackshot = int (*)(const char* reason, uint64_t code, pid_t pid);

    KQDiagnostics() = default;
    void loadOnce();

    std::mutex mutex_;
    bool loaded_ = false;
    WriteStackshot writeAsync_ = nullptr;
    WriteStackshot writeSync_ = nullptr;
};

} // namespace carryover
