#include "photoderivatives/launch/STFServiceDefinition.h"

#include "photoderivatives/SkyshotServicesOptions.h"
#include "platform/daemon/InstallDefinition.h"
#include "platform/prefs/Preferences.h"

#include <cerrno>
#include <filesystem>

namespace stillforge {

using platform::Dictionary;

Dictionary STFServiceDefinition(const std::string& program) {
    return Dictionary{{"Identifier", kSTFServiceLabel},
                      {"Executable", program},
                      {"User", int64_t(platform::prefs::kMobileUser)},
                      {"Services", Dictionary{{kSkyshotServiceName, true}}},
                      {"StartOnRequest", true},
                      {"RestartOnExit", false},
                      // It has no idle exit: it runs until a client asks it to terminate.
                      {"Environment", Dictionary{{"VELBIN_IDLE_EXIT_SECONDS", "0"}}}};
}

std::string STFBuiltProgramPath() {
    return STILLFORGE_PROGRAM_PATH;
}

platform::Status STFInstallServiceDefinition(const std::string& hostRoot) {
    const std::string media = hostRoot + "/private/var/mobile/Media";
    std::error_code ec;
    if (std::filesystem::is_symlink(media, ec))
        return platform::Error::posix(ELOOP, "making " + media);
    std::filesystem::create_directories(media, ec);
    if (ec)
        return platform::Error::posix(ec.value(), "making " + media);
    return platform::daemon::installDefinition(hostRoot,
                                               STFServiceDefinition(STFBuiltProgramPath()));
}

} // namespace stillforge
