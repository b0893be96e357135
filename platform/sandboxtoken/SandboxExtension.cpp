#include "platform/sandboxtoken/SandboxExtension.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

#include <openssl/rand.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/PropertyList.h"

namespace platform::sandboxtoken {

namespace {

constexpr const char* kStore = "/private/var/db/sandboxtokens";
constexpr size_t kTokenBytes = 32;
constexpr size_t kMaxRecordBytes = 4096;
constexpr const char* kPathKey = "Path";
constexpr const char* kDeviceKey = "Device";
constexpr const char* kInodeKey = "Inode";
constexpr const char* kPidKey = "PID";
constexpr const char* kStartKey = "StartTime";

Error tokenError(const std::string& description) {
    return Error::withDescription("SandboxExtensionErrorDomain", 1, description);
}

// Anyone may drop a token in; nobody may take or replace another's (the sticky bit).
std::optional<std::string> storeDirectory() {
    auto store = DevicePath(kStore);
    if (mkdir(store.c_str(), 01733) == 0)
        chmod(store.c_str(), 01733); // past the umask
    struct stat st {};
    if (lstat(store.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return store;
}

bool isTokenText(const std::string& token) {
    return token.size() == kTokenBytes * 2 && dataFromHex(token).has_value();
}

// The start time of the process in clock ticks since boot: with the pid it names one process,
// whatever later reuses the number.
std::optional<uint64_t> processStartTime(pid_t pid) {
    auto stat = readFile("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!stat)
        return std::nullopt;
    auto close = stat->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // Fields after the command: state is the 3rd field, the start time the 22nd.
    const char* at = stat->c_str() + close + 1;
    for (int field = 3; field < 22; ++field) {
        at = std::strchr(at + 1, ' ');
        if (!at)
            return std::nullopt;
    }
    char* end = nullptr;
    unsigned long long ticks = std::strtoull(at + 1, &end, 10);
    if (end == at + 1)
        return std::nullopt;
    return ticks;
}

std::optional<uid_t> processUid(pid_t pid) {
    struct stat st {};
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0)
        return std::nullopt;
    return st.st_uid;
}

std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

struct Identity {
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;
};

std::optional<Identity> identityOf(const std::string& path) {
    auto real = resolved(path);
    if (!real)
        return std::nullopt;
    struct stat st {};
    if (stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Identity{*real, uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

// The token's record, when the store holds it as a plain file, read from the file whose
// owner is reported.
std::optional<Dictionary> readRecord(const std::string& file, uid_t* owner) {
    FileDescriptor fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        uint64_t(st.st_size) > kMaxRecordBytes)
        return std::nullopt;
    *owner = st.st_uid;
    Data bytes(kMaxRecordBytes);
    ssize_t n = pread(fd.get(), bytes.data(), bytes.size(), 0);
    if (n <= 0)
        return std::nullopt;
    bytes.resize(size_t(n));
    auto value = readPropertyList(bytes);
    if (!value || !value->isDictionary())
        return std::nullopt;
    return value->asDictionary();
}

bool recordAdmits(const Dictionary& record, uid_t owner, const Identity& now, pid_t pid) {
    auto recordedPid = get<int64_t>(record, kPidKey);
    auto start = get<uint64_t>(record, kStartKey);
    auto recordedPath = get<std::string>(record, kPathKey);
    if (!recordedPid || !start || !recordedPath || *recordedPid != pid)
        return false;
    if (processStartTime(pid) != start || processUid(pid) != owner)
        return false;
    return now.path == *recordedPath && get<uint64_t>(record, kDeviceKey) == now.device &&
           get<uint64_t>(record, kInodeKey) == now.inode;
}

// The path as it resolves now, with the identity of the open file rather than of the path.
std::optional<Identity> identityOfDescriptor(int fd, const std::string& path) {
    auto real = resolved(path);
    struct stat st {};
    if (!real || fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Identity{*real, uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

int64_t consumeForIdentity(const std::optional<Identity>& now, const std::string& token, pid_t pid);

std::mutex handlesMutex;
std::set<int64_t>& liveHandles() {
    static auto* handles = new std::set<int64_t>;
    return *handles;
}
int64_t nextHandle = 1;

int64_t grantHandle() {
    std::lock_guard lock(handlesMutex);
    int64_t handle = nextHandle++;
    liveHandles().insert(handle);
    return handle;
}

} // namespace

Result<std::string> SandboxExtension::issueFileToken(const std::string& path) {
    auto identity = identityOf(path);
    if (!identity)
        return tokenError("No regular file at the path.");
    FileDescriptor readable(open(identity->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!readable.valid())
        return Error::posix(errno, "The issuer cannot read the file.");
    auto start = processStartTime(getpid());
    auto store = storeDirectory();
    if (!start || !store)
        return tokenError("The token store cannot be reached.");
    uint8_t bytes[kTokenBytes];
    if (RAND_bytes(bytes, int(sizeof bytes)) != 1)
        return tokenError("No random bytes for a token.");
    std::string token = hexString(bytes);
    Dictionary record{{kPathKey, identity->path},
                      {kDeviceKey, identity->device},
                      {kInodeKey, identity->inode},
                      {kPidKey, int64_t(getpid())},
                      {kStartKey, *start}};
    PLATFORM_TRY(writePropertyListFile(*store + "/" + token, Value(std::move(record)),
                                       PropertyListFormat::Binary, 0644));
    return token;
}

int64_t SandboxExtension::consumeFileToken(const std::string& path, const std::string& token,
                                           pid_t pid) {
    return consumeForIdentity(identityOf(path), token, pid);
}

int64_t SandboxExtension::consumeFileTokenForDescriptor(int fd, const std::string& path,
                                                        const std::string& token, pid_t pid) {
    return consumeForIdentity(identityOfDescriptor(fd, path), token, pid);
}

namespace {

int64_t consumeForIdentity(const std::optional<Identity>& now, const std::string& token,
                           pid_t pid) {
    auto store = storeDirectory();
    if (!now || !isTokenText(token) || !store || pid <= 0)
        return 0;
    auto file = *store + "/" + token;
    uid_t owner = 0;
    auto record = readRecord(file, &owner);
    if (!record || !recordAdmits(*record, owner, *now, pid))
        return 0;
    // Of two consumers the one whose rename lands wins; the other finds nothing to move.
    auto claimed = *store + "/." + token + ".consumed." + std::to_string(getpid());
    if (rename(file.c_str(), claimed.c_str()) != 0)
        return 0;
    unlink(claimed.c_str());
    return grantHandle();
}

} // namespace

bool SandboxExtension::release(int64_t handle) {
    std::lock_guard lock(handlesMutex);
    return liveHandles().erase(handle) == 1;
}

int64_t TQCheckFileAndConsumeSandboxTokenForProcessID(const std::string& fileURL,
                                                      const std::string& token, pid_t pid) {
    return SandboxExtension::consumeFileToken(fileURL, token, pid);
}

bool SandboxExtensionRelease(int64_t handle) {
    return SandboxExtension::release(handle);
}

} // namespace platform::sandboxtoken
