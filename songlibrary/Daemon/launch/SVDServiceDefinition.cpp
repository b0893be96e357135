#include "songlibrary/Daemon/launch/SVDServiceDefinition.h"

#include "platform/daemon/InstallDefinition.h"
#include "platform/prefs/Preferences.h"
#include "songlibrary/Daemon/service/SVDEnvironment.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"

#include <cerrno>
#include <filesystem>

namespace songvaultd {

using platform::Dictionary;

Dictionary SVDServiceDefinition(const std::string& program) {
    return Dictionary{{"Identifier", kSVDServiceLabel},
                      {"Executable", program},
                      {"User", int64_t(platform::prefs::kMobileUser)},
                      {"Services", Dictionary{{kSVSongvaultServiceName, true}}},
                      {"StartOnRequest", true},
                      {"RestartOnExit", false}};
}

std::string SVDBuiltProgramPath() {
    return SONGVAULTD_PROGRAM_PATH;
}

platform::Status SVDInstallServiceDefinition(const std::string& hostRoot) {
    const std::string media = hostRoot + kSVDMediaRoot;
    std::error_code ec;
    if (std::filesystem::is_symlink(media.substr(0, media.size() - 1), ec))
        return platform::Error::posix(ELOOP, "making " + media);
    std::filesystem::create_directories(media, ec);
    if (ec)
        return platform::Error::posix(ec.value(), "making " + media);
    return platform::daemon::installDefinition(hostRoot,
                                               SVDServiceDefinition(SVDBuiltProgramPath()));
}

} // namespace songvaultd
