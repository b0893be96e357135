#include "platform/fs/FileSystemStatistics.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/SystemLog.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace platform::fs {

namespace {

struct SelectorEntry {
    std::vector<uint32_t> values;
    int error = 0;
    bool blocks = false;
};

void skipEntry(const std::string& selector, const char* why) {
    log::syslogLine(LOG_WARNING,
                    "file-system statistics fixture: entry " + selector + " skipped: " + why);
}

std::optional<std::vector<uint32_t>> valuesOf(const Value& list) {
    if (!list.isArray() || list.asArray().size() > kFileSystemStatisticsValueCount)
        return std::nullopt;
    std::vector<uint32_t> values;
    for (const Value& v : list.asArray()) {
        if (!v.isInteger() || v.asInt() < 0 || v.asInt() > UINT32_MAX)
            return std::nullopt;
        values.push_back(uint32_t(v.asInt()));
    }
    return values;
}

std::optional<SelectorEntry> entryOf(const std::string& selector, const Value& entry) {
    SelectorEntry parsed;
    const Value* values = entry.isDictionary() ? entry.find("Values") : nullptr;
    const Value* error = entry.isDictionary() ? entry.find("Error") : nullptr;
    const Value* blocks = entry.isDictionary() ? entry.find("Block") : nullptr;
    if (!entry.isDictionary()) {
        skipEntry(selector, "not a dictionary");
    } else if (values) {
        auto list = valuesOf(*values);
        if (!list)
            skipEntry(selector, "Values is not a list of at most 51 32-bit numbers");
        else
            return SelectorEntry{*list, 0, false};
    } else if (error) {
        if (!error->isInteger() || error->asInt() <= 0 || error->asInt() > 4095)
            skipEntry(selector, "Error is not an error number");
        else
            return SelectorEntry{{}, int(error->asInt()), false};
    } else if (blocks && blocks->isBool() && blocks->asBool()) {
        return SelectorEntry{{}, 0, true};
    } else {
        skipEntry(selector, "neither Values, Error nor Block");
    }
    return std::nullopt;
}

// The fixture's entry for the selector, read afresh so that a test can change it between calls.
std::optional<SelectorEntry> fixtureEntry(uint32_t selector) {
    auto fixture = readPropertyListFile(DevicePath(kFileSystemStatisticsFixture));
    if (!fixture || !fixture->isDictionary())
        return std::nullopt;
    const Value* entry = fixture->find(std::to_string(selector));
    return entry ? entryOf(std::to_string(selector), *entry) : std::nullopt;
}

// Returns once a signal handler has run on this thread.
int waitForInterruption() {
    while (::pause() != -1 || errno != EINTR) {
    }
    errno = EINTR;
    return -1;
}

int fail(int errnum) {
    errno = errnum;
    return -1;
}

} // namespace

int fsctl(const char* path, unsigned long command, void* data, unsigned int) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return fail(path ? errno : EFAULT);
    if (command != kFileSystemStatisticsCommand)
        return fail(ENOTTY);
    auto* request = static_cast<FileSystemStatisticsRequest*>(data);
    if (!request || request->version != 1 || request->flags != 0)
        return fail(EINVAL);
    std::optional<SelectorEntry> entry = fixtureEntry(request->requestType);
    if (!entry)
        return fail(EINVAL);
    if (entry->blocks)
        return waitForInterruption();
    if (entry->error)
        return fail(entry->error);
    for (size_t i = 0; i < entry->values.size(); ++i)
        request->values[i] = entry->values[i];
    return 0;
}

} // namespace platform::fs
