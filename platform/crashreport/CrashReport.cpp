/*
 * Keeps the latest crash message in memory and mirrors it to a file named after the process and
 * its pid. One mutex covers both steps, so concurrent callers cannot leave the file with an older
 * message than the memory. If the file cannot be opened, only the copy in memory remains.
 */
#include "platform/crashreport/CrashReport.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/ReadWrite.h"
#include "platform/fs/MakePath.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

extern char* program_invocation_short_name;

namespace platform::crashreport {

static std::mutex gMutex;
static std::string gMessage;

std::string annotationPathForProcess(const std::string& processName, int pid) {
    return DevicePath(std::string(kCrashReportDirectory) + "/" + processName + "-" +
                      std::to_string(pid) + ".annotation");
}

static void writeAnnotation(const std::string& message) {
    std::string directory = DevicePath(kCrashReportDirectory);
    platform::fs::mkpath_np(directory.c_str(), 0755);
    std::string path = annotationPathForProcess(program_invocation_short_name, int(getpid()));
    // O_TRUNC leaves only the latest message, and O_NOFOLLOW makes the open fail when the name is
    // a symbolic link.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    platform::writeAll(fd, message);
    fsync(fd);
    close(fd);
}

void setCrashMessage(const std::string& message) {
    std::lock_guard lock(gMutex);
    gMessage = message;
    writeAnnotation(gMessage);
}

std::string crashMessage() {
    std::lock_guard lock(gMutex);
    return gMessage;
}

} // namespace platform::crashreport
