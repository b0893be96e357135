/*
 * Keeps one value in a property-list file guarded by a separate lock file. A read takes the shared
 * lock and loads the file; an update holds the exclusive lock across load, edit, write and
 * callback. Durability only selects how the replacement is written.
 */
#include "platform/foundation/RecordFile.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/PropertyList.h"

#include <filesystem>

namespace platform {

RecordFile::RecordFile(std::string path, std::string lockPath, mode_t mode, Durability durability)
    : path_(std::move(path)), lockPath_(std::move(lockPath)), mode_(mode), durability_(durability) {
}

static Status writeRecord(const std::string& path, const Value& value, mode_t mode,
                          RecordFile::Durability durability) {
    // Both branches write binary form and differ only in how the file is replaced.
    if (durability == RecordFile::Durability::Synced)
        return writePropertyListFile(path, value, PropertyListFormat::Binary, mode);
    auto bytes = writeBinaryPropertyList(value);
    if (!bytes)
        return bytes.error();
    return replaceFileUnsynced(path, {reinterpret_cast<const char*>(bytes->data()), bytes->size()},
                               mode);
}

// Takes no lock, so update() can call it under its own. Any read error becomes null, so edit
// cannot tell a corrupt file from a missing one.
Value RecordFile::readUnlocked() const {
    auto value = readPropertyListFile(path_);
    return value ? std::move(*value) : Value();
}

Value RecordFile::read() const {
    FileLock lock(lockPath_, LOCK_SH, mode_);
    return readUnlocked();
}

bool RecordFile::update(const std::function<bool(Value&)>& edit,
                        const std::function<void()>& written) const {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    if (ec)
        return false;
    FileLock lock(lockPath_, LOCK_EX, mode_);
    if (!lock.held())
        return false;
    Value value = readUnlocked();
    // An edit that declines still counts as success, but written is not called.
    if (!edit(value))
        return true;
    if (!writeRecord(path_, value, mode_, durability_))
        return false;
    if (written)
        written();
    return true;
}

} // namespace platform
