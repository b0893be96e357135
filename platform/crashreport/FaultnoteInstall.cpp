#include "platform/crashreport/FaultnoteInstall.h"

#include <filesystem>
#include <unistd.h>

namespace platform::crashreport {

namespace fs = std::filesystem;

// A hard link when the root shares the build's file system (every test root gets one), else
// a copy; either lands under its name at once.
Status installFaultnote(const std::string& hostRoot) {
    fs::path to = hostRoot + kFaultnoteLibraryPath;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec)
        return Error::posix(ec.value(), "cannot make " + to.parent_path().string());
    std::string temporary = to.string() + ".new";
    ::unlink(temporary.c_str());
    if (::link(VELBIN_FAULTNOTE_LIBRARY, temporary.c_str()) != 0) {
        fs::copy_file(VELBIN_FAULTNOTE_LIBRARY, temporary, fs::copy_options::overwrite_existing,
                      ec);
        if (ec)
            return Error::posix(ec.value(), "cannot copy the crash-report library");
    }
    if (::rename(temporary.c_str(), to.c_str()) != 0)
        return Error::posix(errno, "cannot install " + to.string());
    return {};
}

} // namespace platform::crashreport
