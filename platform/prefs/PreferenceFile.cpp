#include "platform/prefs/PreferenceFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/FileLock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RecordFile.h"

namespace platform::prefs {

namespace {

void applyChanges(const std::map<std::string, Value>& changes, Dictionary& values) {
    for (const auto& [key, value] : changes) {
        if (value.isNull())
            values.erase(key);
        else
            values[key] = value;
    }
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
    // The flock on "<path>.lock" keeps the keys other processes wrote meanwhile.
    Dictionary values;
    bool written = RecordFile(path_, path_ + ".lock").update(
        [&](Value& file) {
            values = file.isDictionary() ? std::move(file.asDictionary()) : Dictionary{};
            applyChanges(pending_, values);
            file = values;
            return true;
        },
        // Still under the flock, so this identity is that of our own write.
        [&] { identity_ = identityOf(path_); });
    if (!written)
        return false;
    pending_.clear();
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
    FileLock fileLock(path_ + ".lock", LOCK_EX, 0644);
    return ::unlink(path_.c_str()) == 0 || errno == ENOENT;
}

} // namespace platform::prefs
