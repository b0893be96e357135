#include "platform/activityscheduler/TASSubmissionLog.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"

namespace platform::activityscheduler {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDirectory = "/private/var/db/TandraActivityScheduler/Submissions";

// Names sort in the order of submission: nanoseconds since 1970, then the process and a
// counter for submissions in the same nanosecond.
std::string recordName() {
    static std::atomic<uint64_t> counter = 0;
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    char name[96];
    std::snprintf(name, sizeof name, "%020lld-%010d-%08llu.plist", static_cast<long long>(now),
                  int(getpid()), static_cast<unsigned long long>(counter++));
    return name;
}

} // namespace

Status TASSubmissionLog::record(const Dictionary& activity) {
    auto directory = DevicePath(kDirectory);
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec)
        return Error::posix(ec.value(), "Cannot make the submissions directory.");
    Dictionary kept = activity;
    kept[kSubmitter] = int64_t(getpid());
    return writePropertyListFile(directory + "/" + recordName(), Value(std::move(kept)),
                                 PropertyListFormat::Binary);
}

std::vector<Dictionary> TASSubmissionLog::submissions() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(DevicePath(kDirectory), ec)) {
        auto name = entry.path().filename().string();
        if (entry.is_regular_file() && name.ends_with(".plist"))
            names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<Dictionary> records;
    for (const auto& path : names) {
        auto value = readPropertyListFile(path);
        if (value && value->isDictionary())
            records.push_back(value->asDictionary());
    }
    return records;
}

} // namespace platform::activityscheduler
