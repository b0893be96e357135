#include "platform/tetherlink/TQContentIndex.h"

#include "platform/foundation/PropertyList.h"
#include "platform/log/Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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

// The folder itself, never through a link put in its place: the app owns its container.
int openFolder(const std::string& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

bool writeAll(int fd, const Data& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A temporary beside the file, synced, then renamed over it: a reader sees the old index or
// the new one. A link in the file's place is replaced, never followed.
bool writeIndex(int dir, const std::vector<std::string>& ids) {
    auto bytes = TQContentIndex::dataForIdentifiers(ids);
    if (!bytes)
        return false;
    const std::string temporary = std::string(".") + kTQContentIndexFileName + "." + std::to_string(::getpid());
    ::unlinkat(dir, temporary.c_str(), 0);
    Fd file(::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.fd < 0)
        return false;
    if (!writeAll(file.fd, *bytes) || ::fsync(file.fd) != 0 ||
        ::renameat(dir, temporary.c_str(), dir, kTQContentIndexFileName) != 0) {
        ::unlinkat(dir, temporary.c_str(), 0);
        return false;
    }
    ::fsync(dir);
    return true;
}

// Read-only is enough for flock, so a lock file the other side made is usable whoever owns it.
int lockFolder(int dir, int operation) {
    int fd = ::openat(dir, kTQContentIndexLockFileName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

} // namespace

TQContentIndex::TQContentIndex(std::string containingFolder) : folder_(std::move(containingFolder)) {}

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
    Fd dir(openFolder(folder_));
    if (dir.fd < 0) {
        if (errno != ENOENT)
            logger().error("cannot open index folder %{public}s: %{public}s", folder_, std::strerror(errno));
        return false;
    }
    Fd lock(lockFolder(dir.fd, LOCK_EX));
    if (lock.fd < 0) {
        logger().error("cannot lock index in %{public}s: %{public}s", folder_, std::strerror(errno));
        return false;
    }
    std::vector<std::string> ids;
    ReadOutcome outcome = readIndex(dir.fd, ids);
    if (outcome == ReadOutcome::Unreadable)
        logger().fault("unreadable content index in %{public}s", folder_);
    if (!change(ids, outcome != ReadOutcome::Unreadable))
        return false;
    if (!writeIndex(dir.fd, ids)) {
        logger().error("cannot write content index in %{public}s: %{public}s", folder_, std::strerror(errno));
        return false;
    }
    return true;
}

bool TQContentIndex::addContentIdentifier(const std::string& identifier) {
    if (valid_.load()) {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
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
    Fd dir(openFolder(folder_));
    if (dir.fd < 0)
        return ids;
    Fd lock(lockFolder(dir.fd, LOCK_SH));
    if (lock.fd < 0)
        return ids;
    if (readIndex(dir.fd, ids) != ReadOutcome::Read)
        ids.clear();
    return ids;
}

void TQContentIndex::invalidate() { valid_.store(false); }

} // namespace platform::tetherlink
