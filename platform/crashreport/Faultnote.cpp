// The crash-report library that processes load by path at run time: its C entry points, each
// leaving a StackshotReport. 0 once the report is written (or, for the asynchronous one,
// handed to its thread), 1 when it could not be.
#include "platform/crashreport/StackshotReport.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

#define FAULTNOTE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int report(const char* kind, const char* reason, uint64_t code, pid_t pid) {
    platform::crashreport::StackshotReport shot(kind, reason ? reason : "", code, pid);
    return shot.write().empty() ? 1 : 0;
}

} // namespace

FAULTNOTE_EXPORT int WriteStackshotReportWithPID(const char* reason, uint64_t code, pid_t pid) {
    return report("stackshot", reason, code, pid);
}

// Returns at once; the report follows on a thread of its own.
FAULTNOTE_EXPORT int WriteStackshotReportWithPID_async(const char* reason, uint64_t code,
                                                       pid_t pid) {
    std::string text = reason ? reason : "";
    std::thread([text, code, pid] { report("stackshot", text.c_str(), code, pid); }).detach();
    return 0;
}

// Of the calling process.
FAULTNOTE_EXPORT int WriteStackshotReport(const char* reason, uint64_t code) {
    return report("stackshot", reason, code, ::getpid());
}

FAULTNOTE_EXPORT int SimulateCrash(pid_t pid, uint64_t code, const char* reason) {
    return report("crash", reason, code, pid);
}
