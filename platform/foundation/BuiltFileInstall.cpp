/*
 * Prepares the file under a temporary name beside its destination, then renames it over whatever
 * holds that name.
 */
#include "platform/foundation/BuiltFileInstall.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

Status installBuiltFile(const std::string& builtPath, const std::string& hostPath,
                        const std::string& what) {
    fs::path to = hostPath;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec)
        return Error::posix(ec.value(), "cannot make " + to.parent_path().string());
    // A leftover from an interrupted install is removed first, as link refuses an existing name.
    std::string temporary = to.string() + ".new";
    ::unlink(temporary.c_str());
    // Any link failure leads to the copy, not only a crossing of file systems.
    if (::link(builtPath.c_str(), temporary.c_str()) != 0) {
        fs::copy_file(builtPath, temporary, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return Error::posix(ec.value(), "cannot copy " + what);
    }
    if (::rename(temporary.c_str(), to.c_str()) != 0)
        return Error::posix(errno, "cannot install " + to.string());
    return {};
}

} // namespace platform
