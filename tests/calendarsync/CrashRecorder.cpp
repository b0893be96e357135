// Stands in for the crash-reporter library: remembers the last call of each entry point.
#include <cstdint>
#include <string>
#include <sys/types.h>

static std::string lastReason;
static uint64_t lastCode = 0;
static int calls = 0;

extern "C" int WriteStackshotReport(const char* reason, uint64_t exceptionCode) {
    lastReason = std::string("stackshot:") + reason;
    lastCode = exceptionCode;
    return ++calls;
}

extern "C" int SimulateCrash(pid_t, uint64_t exceptionCode, const char* reason) {
    lastReason = std::string("crash:") + reason;
    lastCode = exceptionCode;
    return ++calls;
}

extern "C" const char* RecorderLastReason() {
    return lastReason.c_str();
}

extern "C" uint64_t RecorderLastCode() {
    return lastCode;
}
