#include "platform/appstate/AlternateSystemAppsInstall.h"

#include "platform/appstate/TRXAlternateSystemApp.h"

#include <filesystem>
#include <unistd.h>

namespace platform::appstate {

namespace fs = std::filesystem;

namespace {

// A hard link when the root shares the build's file system, else a copy; either lands under
// its name at once.
Status place(const std::string& built, const fs::path& to) {
    std::string temporary = to.string() + ".new";
    ::unlink(temporary.c_str());
    if (::link(built.c_str(), temporary.c_str()) != 0) {
        std::error_code ec;
        fs::copy_file(built, temporary, fs::copy_options::overwrite_existing, ec);
        if (ec)
            return Error::posix(ec.value(), "cannot copy " + built);
    }
    if (::rename(temporary.c_str(), to.c_str()) != 0)
        return Error::posix(errno, "cannot install " + to.string());
    return {};
}

} // namespace

Status installAlternateSystemApps(const std::string& hostRoot) {
    fs::path directory = hostRoot + kAlternateSystemAppsDirectory;
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec)
        return Error::posix(ec.value(), "cannot make " + directory.string());
    if (auto placed = place(VELBIN_GATESCREEN_PROGRAM, directory / kGatescreenBundleId); !placed)
        return placed;
    return place(VELBIN_RELOCATEKIT_MONITOR_PROGRAM, directory / kRelocatekitMonitorBundleId);
}

} // namespace platform::appstate
