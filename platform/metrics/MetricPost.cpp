#include "platform/metrics/MetricPost.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/ReadWrite.h"
#include "platform/log/SystemLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace platform::metrics {

namespace {

std::string directory() {
    return DevicePath(kMetricsDirectory);
}

std::string postPath(uint32_t identifier, unsigned n) {
    return directory() + "/" + std::to_string(identifier) + "-" + std::to_string(n) + ".pb";
}

bool makeDirectory() {
    ::mkdir(DevicePath("/private/var/db").c_str(), 0755);
    return ::mkdir(directory().c_str(), 0755) == 0 || errno == EEXIST;
}

// The message goes to a private file first; link() then names it, failing rather than
// replacing when another process took the same number.
bool publish(const std::string& temporary, uint32_t identifier) {
    for (unsigned n = postedMetricFiles(identifier).size() + 1;; ++n) {
        if (::link(temporary.c_str(), postPath(identifier, n).c_str()) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
}

} // namespace

std::vector<std::string> postedMetricFiles(uint32_t identifier) {
    std::vector<std::string> files;
    for (unsigned n = 1;; ++n) {
        struct stat st {};
        if (::lstat(postPath(identifier, n).c_str(), &st) != 0)
            return files;
        files.push_back(postPath(identifier, n));
    }
}

} // namespace platform::metrics

bool ZXQPostMetric(uint32_t identifier, const platform::protobuf::PBCodable& message) {
    return ZXQPostMetric(identifier, message.data());
}

bool ZXQPostMetric(uint32_t identifier, const platform::Data& bytes) {
    using namespace platform::metrics;
    std::string temporary = platform::DevicePath(kMetricsDirectory) + "/.post-XXXXXX";
    bool posted = false;
    int raw = makeDirectory() ? ::mkstemp(temporary.data()) : -1;
    if (raw >= 0) {
        platform::FileDescriptor fd(raw);
        posted = platform::writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0 &&
                 publish(temporary, identifier);
        ::unlink(temporary.c_str());
    }
    if (!posted)
        platform::log::syslogLine(LOG_ERR, "metrics: cannot post " + std::to_string(identifier));
    return posted;
}
