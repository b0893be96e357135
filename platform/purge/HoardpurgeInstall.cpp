#include "platform/purge/HoardpurgeInstall.h"

#include "platform/purge/HoardpurgeModule.h"

#include <filesystem>
#include <unistd.h>

namespace platform::purge {

namespace fs = std::filesystem;

// A hard link when the root shares the build's file system, else a copy; either lands under
// its name at once.
Status installHoardpurge(const std::string& hostRoot) {
    fs::path to = hostRoot + kHoardpurgeLibraryPath;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec)
        return Error::posix(ec.value(), "cannot make " + to.parent_path().string());
    std::string temporary = to.string() + ".new";
    ::unlink(temporary.c_str());
    if (::link(VELBIN_HOARDPURGE_LIBRARY, temporary.c_str()) != 0) {
        fs::copy_file(VELBIN_HOARDPURGE_LIBRARY, temporary, fs::copy_options::overwrite_existing,
                      ec);
        if (ec)
            return Error::posix(ec.value(), "cannot copy the purge service library");
    }
    if (::rename(temporary.c_str(), to.c_str()) != 0)
        return Error::posix(errno, "cannot install " + to.string());
    return {};
}

} // namespace platform::purge
