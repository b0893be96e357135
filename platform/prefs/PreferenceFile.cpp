#include "platform/prefs/PreferenceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/PropertyList.h"

namespace platform::prefs {

namespace {

// An exclusive flock on a side file: the plist itself is replaced by rename, so it cannot
// carry the lock.
class LockFile {
public:
    explicit LockFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~LockFile() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

void applyChanges(const std::map<std::string, Value>& changes, Dictionary& values) {
    for (const auto& [key, value] : changes) {
        if (value.isNull())
            values.erase(key);
        else
            values[key] = value;
    }
}

bool makeParent(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return !ec;
}

} // namespace

PreferenceFile::PreferenceFile(std::string hostPath) : path_(std::move(hostPath)) {}

std::optional<PreferenceFile::Identity> PreferenceFile::identityOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Identity{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                    int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}

// A missing, unreadable or corrupt file, or one that holds no dictionary, reads as empty.
Dictionary PreferenceFile::readDictionary(const std::string& path) {
    auto value = readPropertyListFile(path);
    if (!value || !value->isDictionary())
        return {};
    return std::move(value->asDictionary());
}

void PreferenceFile::refreshIfChanged() {
    auto now = identityOf(path_);
    if (loaded_ && now == identity_)
        return;
    // Should the file change between the stat and the read, the next call sees a new
    // identity and reads again.
    values_ = now ? readDictionary(path_) : Dictionary{};
    identity_ = now;
    loaded_ = true;
}

Dictionary PreferenceFile::merged() const {
    Dictionary all = values_;
    applyChanges(pending_, all);
    return all;
}

Value PreferenceFile::copyValue(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto p = pending_.find(key);
    if (p != pending_.end())
        return p->second;
    refreshIfChanged();
    auto v = values_.find(key);
    return v == values_.end() ? Value() : v->second;
}

Dictionary PreferenceFile::copyAll() {
    std::lock_guard lock(mutex_);
    refreshIfChanged();
    return merged();
}

void PreferenceFile::setValue(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    pending_[key] = std::move(value);
}

bool PreferenceFile::synchronize() {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
        refreshIfChanged();
        return true;
    }
    if (!makeParent(path_))
        return false;
    LockFile fileLock(path_ + ".lock");
    if (!fileLock.held())
        return false;
    Dictionary values = readDictionary(path_);
    applyChanges(pending_, values);
    if (!writePropertyListFile(path_, values, PropertyListFormat::Binary))
        return false;
    pending_.clear();
    // Still under the flock, so this identity is that of our own write.
    identity_ = identityOf(path_);
    values_ = std::move(values);
    loaded_ = true;
    return true;
}

bool PreferenceFile::removeAll() {
    std::lock_guard lock(mutex_);
    pending_.clear();
    values_.clear();
    identity_.reset();
    loaded_ = true;
    if (!identityOf(path_))
        return true;
    LockFile fileLock(path_ + ".lock");
    return ::unlink(path_.c_str()) == 0 || errno == ENOENT;
}

} // namespace platform::prefs
