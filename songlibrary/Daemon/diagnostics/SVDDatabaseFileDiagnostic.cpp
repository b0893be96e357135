/*
 * Takes a snapshot of one database file, its attributes and the processes that hold it open, and
 * renders it as text. The constructor gathers both once, while process names are looked up only
 * when the text is made.
 */
#include "songlibrary/Daemon/diagnostics/SVDDatabaseFileDiagnostic.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3DatabaseFiles.h"
#include "platform/mediaservices/JTRProcess.h"

#include <cstdio>
#include <sys/stat.h>

namespace songvaultd {

// A link is described as itself and not as its target. When lstat fails there are no attributes at
// all, which the description shows as "(null)".
static std::optional<platform::Dictionary> attributesOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    const char* type = S_ISREG(st.st_mode)   ? "FileTypeRegular"
                       : S_ISLNK(st.st_mode) ? "FileTypeSymbolicLink"
                       : S_ISDIR(st.st_mode) ? "FileTypeDirectory"
                                             : "FileTypeUnknown";
    // The mask drops the file type bits from the mode: 0100644 is stored as 0644, which is 420 in
    // decimal. The modification time joins seconds and nanoseconds, so 10 s and 500000000 ns
    // become 10.5.
    return platform::Dictionary{
        {"FileType", type},
        {"FileSize", int64_t(st.st_size)},
        {"FilePosixPermissions", int64_t(st.st_mode & 07777)},
        {"FileOwnerAccountID", int64_t(st.st_uid)},
        {"FileGroupOwnerAccountID", int64_t(st.st_gid)},
        {"FileModificationDate",
         platform::Date::fromUnix(double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9)}};
}

// The later members read path_ and not the parameter, which has been moved from. This depends on
// path_ being declared first in the class.
SVDDatabaseFileDiagnostic::SVDDatabaseFileDiagnostic(std::string databasePath)
    : path_(std::move(databasePath)),
      processes_(platform::medialib::SV3GetProcessesWithOpenFileHandle(path_)),
      attributes_(attributesOf(path_)) {}

std::string SVDDatabaseFileDiagnostic::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string processes = "(";
    for (size_t i = 0; i < processes_.size(); ++i) {
        // A pid whose name cannot be found, for instance because the process has since exited,
        // appears as "(null) (57)". No pids at all give "()".
        const pid_t pid = processes_[i];
        processes += (i ? ", " : "") + JTRProcessNameForPID(pid).value_or("(null)") + " (" +
                     std::to_string(pid) + ")";
    }
    processes += ")";
    const std::string attributes =
        attributes_ ? platform::Value(*attributes_).description() : std::string("(null)");
    const std::string devicePath = platform::devicePathOf(path_);
    return std::string("<SVDDatabaseFileDiagnostic ") + address +
           " {\n  path: " + (devicePath.empty() ? path_ : devicePath) +
           "\n  processes with open file handles: " + processes +
           "\n  file attributes: " + attributes + "\n}";
}

} // namespace songvaultd
