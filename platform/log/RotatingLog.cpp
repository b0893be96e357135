/*
 * Writes the daemons' disk-log lines through a handle that carries a name, a level and, once disk
 * logging is enabled, a rotating file. A line passes the level test, is formatted, and is appended
 * under the handle's mutex; if no file takes it, it goes to stderr instead. The test sink gets
 * each accepted line whichever way it went. The level is atomic, so it can be read and changed
 * without the mutex.
 */
#include "platform/log/RotatingLog.h"

#include "platform/foundation/ReadWrite.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "platform/log/RotatingFile.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unistd.h>

using platform::log::FormatArg;
using platform::log::LogLine;
using platform::log::RotatingFile;

struct QLLogHandle {
    std::string name;
    std::atomic<int> level;
    // Serializes rotation and writes, so lines never interleave or land in a moved file.
    std::mutex mutex;
    // Null until QLLogEnableDiskLogging succeeds. RotatingFile does no locking of its own, so use
    // it with the mutex held.
    std::unique_ptr<RotatingFile> file;
};

static std::string formatLine(const std::string& name, int level, const char* function,
                              const std::string& message) {
    std::string line = platform::log::logTimestamp() + " " + name + "[" +
                       std::to_string(platform::log::processIdentifier()) + "] <" +
                       std::to_string(level) + "> ";
    // A null or empty function leaves out the "name: " part altogether.
    if (function && *function)
        line += std::string(function) + ": ";
    line += message;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    return line;
}

QLLogHandle* QLLogOpen(const char* name, int level) {
    if (!name || !*name)
        return nullptr;
    auto* handle = new QLLogHandle;
    handle->name = name;
    // $VELBIN_LOG_LEVEL=debug opens every disk log at the debug level.
    const bool debug = platform::log::Logger::isEnabled(platform::log::Logger::Level::Debug);
    // Debug mode raises a level but never lowers one: 5 becomes 7, while 9 stays 9.
    handle->level =
        debug && level < platform::log::kLevelDebug ? platform::log::kLevelDebug : level;
    return handle;
}

// The caller must make sure no other thread still uses the handle. Null is accepted, and an open
// file is closed with it.
void QLLogClose(QLLogHandle* handle) {
    delete handle;
}

int QLLogGetLevel(const QLLogHandle* handle) {
    return handle ? handle->level.load() : 0;
}

void QLLogSetLevel(QLLogHandle* handle, int level) {
    if (handle)
        handle->level = level;
}

bool QLLogEnableDiskLogging(QLLogHandle* handle, const std::string& path, int fileCount,
                            uint64_t sizeLimit) {
    if (!handle || path.empty())
        return false;
    // Opened before the lock is taken, so writers are not held up by it, and a failure leaves the
    // current file in use.
    auto file = RotatingFile::open(path, fileCount, sizeLimit);
    if (!file)
        return false;
    std::lock_guard lock(handle->mutex);
    // Replacing the pointer destroys the previous RotatingFile, which closes its descriptors; the
    // lock keeps an append from running on it meanwhile.
    handle->file = std::move(file.value());
    return true;
}

// A smaller number is more severe. A handle at level 3 takes 3 and drops 5; with no handle, 5 is
// written and 6 is dropped.
bool QLLogShouldWrite(const QLLogHandle* handle, int level) {
    if (level <= platform::log::kLevelNotice)
        return !handle || handle->level >= level;
    return handle && handle->level >= level;
}

std::string QLLogRotatedPath(const std::string& path, int n) {
    return RotatingFile::rotatedPath(path, n);
}

void QLLogWriteV(QLLogHandle* handle, int level, const char* function, const char* fmt,
                 std::span<const FormatArg> args) {
    // Repeats the template's test for callers that pass ready-made arguments.
    if (!QLLogShouldWrite(handle, level))
        return;
    LogLine entry;
    entry.origin = LogLine::Origin::Disk;
    entry.name = handle ? handle->name : platform::log::processName();
    entry.level = level;
    entry.function = function ? function : "";
    entry.message = platform::log::formatV(fmt ? fmt : "", args);
    std::string line = formatLine(entry.name, level, function, entry.message);
    bool written = false;
    if (handle) {
        std::lock_guard lock(handle->mutex);
        written = handle->file && handle->file->append(line);
    }
    // Also reached when the append failed, with the mutex already released. writeToStandardError
    // still drops the line if copying to stderr is off.
    if (!written)
        platform::log::writeToStandardError(line);
    platform::log::emitToTestSink(entry);
}
