/*
 * Forwards stackshot and crash report requests to functions found at run time in a system library.
 * The first request looks them up and caches them under a mutex; later ones reuse the cache until
 * a reload is asked for. Where the library or a symbol is absent, a stub takes its place, so
 * callers need no check.
 */
#include "calendarsync/ZULCrashSynthesizer.h"

#include "platform/foundation/DevicePath.h"

#include <cstdint>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr const char* kLibraryPath = "/System/Library/PrivateFrameworks/Faultnote.framework/Faultnote";

using WriteStackshotReport = int (*)(const char* reason, uint64_t exceptionCode);
using SimulateCrash = int (*)(pid_t pid, uint64_t exceptionCode, const char* reason);

int stackshotStub(const char*, uint64_t) {
    return 1;
}

int simulateCrashStub(pid_t, uint64_t, const char*) {
    return 1;
}

struct EntryPoints {
    WriteStackshotReport writeStackshot = stackshotStub;
    SimulateCrash simulateCrash = simulateCrashStub;
};

std::mutex entryMutex;
bool loaded = false;
EntryPoints entries;

EntryPoints loadEntryPoints() {
    // Starts with both stubs, and each symbol replaces only its own, so one can be found without
    // the other.
    EntryPoints found;
    void* library = dlopen(platform::DevicePath(kLibraryPath).c_str(), RTLD_LAZY);
    if (!library)
        return found;
    if (auto symbol = dlsym(library, "WriteStackshotReport"))
        found.writeStackshot = reinterpret_cast<WriteStackshotReport>(symbol);
    if (auto symbol = dlsym(library, "SimulateCrash"))
        found.simulateCrash = reinterpret_cast<SimulateCrash>(symbol);
    return found; // the library stays loaded for the life of the process
}

EntryPoints entryPoints() {
    std::lock_guard lock(entryMutex);
    if (!loaded) {
        entries = loadEntryPoints();
        // Set even when nothing was found, so a missing library is not searched for on every
        // request.
        loaded = true;
    }
    // Returned as a copy, so the reporting call itself runs outside the lock.
    return entries;
}

} // namespace

void ZULCrashSynthesizer::writeStackshot(const std::string& reason) {
    entryPoints().writeStackshot(reason.c_str(), kExceptionCode);
}

void ZULCrashSynthesizer::writeCrashReport(const std::string& reason) {
    entryPoints().simulateCrash(getpid(), kExceptionCode, reason.c_str());
}

void ZULCrashSynthesizer::reloadForTesting() {
    std::lock_guard lock(entryMutex);
    loaded = false;
}
