#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/mediaservices/JTRSystemDialog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace songvaultd {

// What a validation asks of the device: the build, the running processes, the person. main
// fills them with the platform's calls; the waits run on platform::Clock.
struct SVDValidationCollaborators {
    std::function<bool()> isInternalInstall;
    std::function<bool(const std::string&)> isProcessRunning;
    // Shows the dialog and answers the pressed button's identifier, or kNone once `wait` passed.
    std::function<int64_t(const platform::mediaservices::JTRSystemDialogOptions&,
                          platform::Clock::Duration wait)>
        askUser;
    // Empties the library's files in place.
    std::function<bool(const std::string& path)> truncateDatabase;
    // Lets other processes close the files before they are emptied.
    platform::Clock::Duration truncationWait = std::chrono::seconds(2);
    // An unanswered rebuild dialog counts as "Ignore" after this.
    platform::Clock::Duration rebuildDialogWait = std::chrono::seconds(300);

    static SVDValidationCollaborators platformDefaults();
};

} // namespace songvaultd
