#include "platform/keychain/KeychainTransfer.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace platform::keychain {

namespace {

std::mutex& callsMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::map<std::string, int>& injections() {
    static auto* i = new std::map<std::string, int>;
    return *i;
}

bool consumeInjection(const std::string& function) {
    auto it = injections().find(function);
    if (it == injections().end() || it->second <= 0)
        return false;
    --it->second;
    return true;
}

Array readCalls(const std::string& path) {
    auto value = readPropertyListFile(path);
    if (!value || !value->isArray())
        return {};
    return value->asArray();
}

// The daemon and its test share the file; one flock around each read-modify-write.
void appendCall(Dictionary call) {
    std::string path = DevicePath(kCallsFile);
    std::string directory = std::filesystem::path(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    int lock = ::open((directory + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0)
        ::flock(lock, LOCK_EX);
    Array calls = readCalls(path);
    calls.push_back(std::move(call));
    if (auto bytes = writeBinaryPropertyList(calls)) {
        std::string temp = path + ".new";
        std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            ::close(fd);
            if (!written || ::rename(temp.c_str(), path.c_str()) != 0)
                ::unlink(temp.c_str());
        }
    }
    if (lock >= 0)
        ::close(lock);
}

// Records the call; false when an injected failure consumed it.
bool record(const char* function, Dictionary call) {
    std::lock_guard guard(callsMutex());
    bool failed = consumeInjection(function);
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
    return readCalls(DevicePath(kCallsFile));
}

void failNextCalls(const std::string& function, int count) {
    std::lock_guard guard(callsMutex());
    injections()[function] = count;
}

} // namespace platform::keychain
