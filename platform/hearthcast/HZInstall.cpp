#include "platform/hearthcast/HZInstall.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace platform::hearthcast {

namespace fs = std::filesystem;

// A hard link when the root shares the build's file system, else a copy; either lands under
// its name at once.
Status installHearthcast(const std::string& hostRoot) {
    fs::path to = hostRoot + kHearthcastLibraryPath;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec)
        return Error::posix(ec.value(), "cannot make " + to.parent_path().string());
    std::string temporary = to.string() + ".new";
    ::unlink(temporary.c_str());
    if (::link(VELBIN_HEARTHCAST_LIBRARY, temporary.c_str()) != 0) {
        fs::copy_file(VELBIN_HEARTHCAST_LIBRARY, temporary, fs::copy_options::overwrite_existing,
                      ec);
        if (ec)
            return Error::posix(ec.value(), "cannot copy the Hearthcast module");
    }
    if (::rename(temporary.c_str(), to.c_str()) != 0)
        return Error::posix(errno, "cannot install " + to.string());
    return {};
}

} // namespace platform::hearthcast
