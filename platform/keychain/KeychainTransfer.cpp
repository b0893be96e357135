#include "platform/keychain/KeychainTransfer.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/RecordFile.h"
#include "platform/simkernel/KernelFacilities.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace platform::keychain {

namespace {

std::mutex& callsMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// The daemon and its test share the file, so a call is appended under its lock.
RecordFile callsFile() {
    std::string path = DevicePath(kCallsFile);
    return RecordFile(path, std::filesystem::path(path).parent_path().string() + "/.lock", 0600);
}

void appendCall(Dictionary call) {
    callsFile().update([&](Value& calls) {
        if (!calls.isArray())
            calls = Array{};
        calls.asArray().push_back(std::move(call));
        return true;
    });
}

// Records the call; false when a test made it fail.
bool record(const char* function, Dictionary call) {
    bool failed = simkernel::takeFault((std::string(kFaultPrefix) + function).c_str()) != 0;
    std::lock_guard guard(callsMutex());
    call[kFunctionKey] = std::string(function);
    if (failed)
        call["failed"] = true;
    appendCall(std::move(call));
    return !failed;
}

} // namespace

int _VSSyncBubbleTransfer(const Array& services, uint32_t uid, int flags) {
    bool ok = record(kSyncBubbleTransfer,
                     {{kServicesKey, services}, {kUidKey, int64_t(uid)}, {kFlagsKey, int64_t(flags)}});
    return ok ? 1 : 0;
}

int _VSSystemKeychainTransfer(int flags) {
    return record(kSystemKeychainTransfer, {{kFlagsKey, int64_t(flags)}}) ? 1 : 0;
}

int _VSSyncDeleteUserViews(uint32_t uid, int flags) {
    bool ok = record(kSyncDeleteUserViews, {{kUidKey, int64_t(uid)}, {kFlagsKey, int64_t(flags)}});
    return ok ? 1 : 0;
}

Array recordedCalls() {
    std::lock_guard guard(callsMutex());
    Value calls = callsFile().read();
    return calls.isArray() ? calls.asArray() : Array{};
}

} // namespace platform::keychain
