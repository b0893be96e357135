/*
 * Asks the crash-report library for a stackshot of this process for each incident passed in. The
 * library is opened and its two entry points looked up on the first capture, under the mutex that
 * guards both pointers.
 */
#include "migrator/KQDiagnostics.h"

#include "platform/crashreport/FaultnoteInstall.h"
#include "platform/foundation/DevicePath.h"
#include "platform/migration/KQLog.h"

#include <dlfcn.h>
#include <unistd.h>

namespace carryover {

KQDiagnostics& KQDiagnostics::sharedInstance() {
    static KQDiagnostics* diagnostics = new KQDiagnostics();
    return *diagnostics;
}

void KQDiagnostics::loadOnce() {
    if (loaded_)
        return;
    // Set before the attempt, so a failed load is not repeated by every later incident.
    loaded_ = true;
    std::string path = platform::DevicePath(platform::crashreport::kFaultnoteLibraryPath);
    // The handle is never closed, because the function pointers taken from it must stay valid.
    void* library = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        _KQLogFunc(3, "failed to load Faultnote framework");
        return;
    }
    writeAsync_ =
        reinterpret_cast<WriteStackshot>(::dlsym(library, "WriteStackshotReportWithPID_async"));
    writeSync_ = reinterpret_cast<WriteStackshot>(::dlsym(library, "WriteStackshotReportWithPID"));
}

void KQDiagnostics::captureDiagnosticsForIncident(const KQIncident& incident, bool async) {
    WriteStackshot write;
    {
        std::lock_guard lock(mutex_);
        loadOnce();
        // Copied under the lock, then called outside it, so a slow stackshot holds up no other
        // capture.
        write = async ? writeAsync_ : writeSync_;
    }
    if (!write) {
        _KQLogFunc(
            3, async ? "failed to load WriteStackshotReportWithPID_async, so not taking stackshot."
                     : "failed to load WriteStackshotReportWithPID, so not taking stackshot.");
        return;
    }
    write(incident.details().c_str(), kStackshotExceptionCode, ::getpid());
}

void KQDiagnostics::resetForTesting() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
    writeAsync_ = nullptr;
    writeSync_ = nullptr;
}

} // namespace carryover
