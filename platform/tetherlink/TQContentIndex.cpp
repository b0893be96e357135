#include "platform/tetherlink/TQContentIndex.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/BeneathDirectory.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/log/Logger.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::tetherlink {

namespace {

const log::Logger& logger() {
    static const auto* log = new log::Logger("com.velbin.tetherlink", "index");
    return *log;
}

// An open descriptor that closes itself.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

// The index folder beneath the container, never through a link the app put anywhere on the way.
int openFolder(const std::string& container, const std::string& relative, fs::BeneathDirectory& folder) {
    fs::BeneathDirectory base;
    if (int error = base.open(container))
        return error;
    return base.openFolder(relative, folder);
}

enum class ReadOutcome { Missing, Read, Unreadable };

ReadOutcome readIndex(int dir, std::vector<std::string>& out) {
    Fd file(::openat(dir, kTQContentIndexFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0)
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Unreadable;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > kTQContentIndexMaxFileSize)
        return ReadOutcome::Unreadable;
    Data bytes;
    uint8_t buffer[8192];
    for (;;) {
        ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadOutcome::Unreadable;
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > kTQContentIndexMaxFileSize)
            return ReadOutcome::Unreadable; // grew while read
    }
    auto ids = TQContentIndex::identifiersFromData(bytes);
    if (!ids)
        return ReadOutcome::Unreadable;
    out = std::move(*ids);
    return ReadOutcome::Read;
}

// Written beside the file, synced, then renamed over it: a reader sees the old index or the
// new one. A link in the file's place is replaced, never followed.
int writeIndex(const fs::BeneathDirectory& dir, const std::vector<std::string>& ids) {
    auto bytes = TQContentIndex::dataForIdentifiers(ids);
    if (!bytes)
        return EINVAL;
    int error = dir.writeAtomically(kTQContentIndexFileName, *bytes, kFileMode, fs::kProtectionClassC);
    if (error == 0)
        ::fsync(dir.fd());
    return error;
}

// The other side holds the lock only for one read-modify-write: a lock it keeps longer is given
// up on, and the change fails like any other I/O failure.
constexpr std::chrono::milliseconds kLockPatience{10000};
constexpr std::chrono::milliseconds kLockRetry{2};

// Read-only is enough for flock, so a lock file the other side made is usable whoever owns it.
// Opened without blocking and only as a regular file: the app may have put anything there.
int lockFolder(const fs::BeneathDirectory& dir, int operation) {
    int fd = -1;
    if (int error = dir.openFile(kTQContentIndexLockFileName, O_RDONLY | O_CREAT | O_NONBLOCK,
                                 kFileMode, fs::kProtectionClassC, fd)) {
        errno = error;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const auto deadline = Clock::deadline(kLockPatience);
    while (::flock(fd, operation | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || Clock::now() >= deadline) {
            ::close(fd);
            errno = error == EWOULDBLOCK ? ETIMEDOUT : error;
            return -1;
        }
        Clock::sleepFor(kLockRetry);
    }
    return fd;
}

} // namespace

TQContentIndex::TQContentIndex(std::string container, std::string relativeFolder)
    : container_(std::move(container)), relative_(std::move(relativeFolder)) {
    while (!relative_.empty() && relative_.back() == '/')
        relative_.pop_back();
    folder_ = container_ + (container_.empty() || container_.back() != '/' ? "/" : "") + relative_;
}

Result<std::vector<std::string>> TQContentIndex::identifiersFromData(std::span<const uint8_t> bytes) {
    auto value = readPropertyList(bytes);
    if (!value)
        return value.error();
    if (!value->isArray())
        return Error::withDescription(kPropertyListErrorDomain, 1, "content index is not an array");
    std::vector<std::string> ids;
    for (const Value& item : value->asArray()) {
        if (!item.isString())
            return Error::withDescription(kPropertyListErrorDomain, 1, "content index holds a non-string");
        if (std::find(ids.begin(), ids.end(), item.asString()) == ids.end())
            ids.push_back(item.asString());
    }
    return ids;
}

Result<Data> TQContentIndex::dataForIdentifiers(const std::vector<std::string>& identifiers) {
    Array array;
    array.reserve(identifiers.size());
    for (const auto& id : identifiers)
        array.emplace_back(id);
    return writeBinaryPropertyList(Value(std::move(array)));
}

bool TQContentIndex::update(const std::function<bool(std::vector<std::string>&, bool)>& change) {
    if (!valid_.load())
        return false;
    fs::BeneathDirectory dir;
    if (int error = openFolder(container_, relative_, dir)) {
        if (error != ENOENT)
            logger().error("cannot open index folder %{public}s: %{public}s", folder_, std::strerror(error));
        return false;
    }
    Fd lock(lockFolder(dir, LOCK_EX));
    if (lock.fd < 0) {
        logger().error("cannot lock index in %{public}s: %{public}s", folder_, std::strerror(errno));
        return false;
    }
    std::vector<std::string> ids;
    ReadOutcome outcome = readIndex(dir.fd(), ids);
    if (outcome == ReadOutcome::Unreadable)
        logger().fault("unreadable content index in %{public}s", folder_);
    if (!change(ids, outcome != ReadOutcome::Unreadable))
        return false;
    if (int error = writeIndex(dir, ids)) {
        logger().error("cannot write content index in %{public}s: %{public}s", folder_, std::strerror(error));
        return false;
    }
    return true;
}

bool TQContentIndex::addContentIdentifier(const std::string& identifier) {
    if (valid_.load()) {
        fs::BeneathDirectory base;
        if (base.open(container_) == 0)
            (void)base.makeFolders(relative_, kFolderMode);
    }
    bool present = false;
    bool wrote = update([&](std::vector<std::string>& ids, bool) {
        if (std::find(ids.begin(), ids.end(), identifier) != ids.end()) {
            present = true;
            return false;
        }
        ids.push_back(identifier);
        return true;
    });
    return wrote || present;
}

bool TQContentIndex::removeContentIdentifier(const std::string& identifier) {
    return update([&](std::vector<std::string>& ids, bool readable) {
        auto it = std::find(ids.begin(), ids.end(), identifier);
        if (!readable || it == ids.end())
            return false;
        ids.erase(it);
        return true;
    });
}

std::vector<std::string> TQContentIndex::contentIdentifiers() const {
    std::vector<std::string> ids;
    fs::BeneathDirectory dir;
    if (openFolder(container_, relative_, dir) != 0)
        return ids;
    Fd lock(lockFolder(dir, LOCK_SH));
    if (lock.fd < 0)
        return ids;
    if (readIndex(dir.fd(), ids) != ReadOutcome::Read)
        ids.clear();
    return ids;
}

void TQContentIndex::invalidate() { valid_.store(false); }

} // namespace platform::tetherlink
