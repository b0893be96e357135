/*
 * Connects a validation to the real device: the install type, the running processes, the rebuild
 * dialog and the truncation of the files. platformDefaults fills in the four functions and leaves
 * both waits at the values the struct gives them.
 */
#include "songlibrary/Daemon/validation/SVDValidationCollaborators.h"

#include "platform/dispatch/Semaphore.h"
#include "platform/medialib/SV3DatabaseFiles.h"
#include "platform/mediaservices/JTRDeviceOS.h"
#include "platform/mediaservices/JTRProcess.h"

#include <atomic>
#include <memory>

namespace songvaultd {

namespace mediaservices = platform::mediaservices;

namespace {

int64_t askWithDialog(const mediaservices::JTRSystemDialogOptions& options,
                      platform::Clock::Duration wait) {
    struct Answer {
        platform::dispatch::Semaphore answered{0};
        std::atomic<int64_t> button{mediaservices::JTRSystemDialogResponse::kNone};
    };
    // Shared with the completion, which may run after the wait has given up and this function has
    // returned; a local variable would be gone by then. The button is stored before the signal, so
    // a wait that succeeds reads the pressed one.
    auto answer = std::make_shared<Answer>();
    mediaservices::JTRSystemDialog(options).presentWithCompletion(
        [answer](const mediaservices::JTRSystemDialogResponse& response) {
            answer->button = response.buttonIdentifier;
            answer->answered.signal();
        });
    if (!answer->answered.wait(wait))
        return mediaservices::JTRSystemDialogResponse::kNone;
    return answer->button.load();
}

} // namespace

SVDValidationCollaborators SVDValidationCollaborators::platformDefaults() {
    SVDValidationCollaborators collaborators;
    collaborators.isInternalInstall = [] { return JTRDeviceOSIsInternalInstall(); };
    collaborators.isProcessRunning = [](const std::string& name) {
        return JTRProcessIsRunning(name);
    };
    collaborators.askUser = askWithDialog;
    collaborators.truncateDatabase = [](const std::string& path) {
        return platform::medialib::SV3TruncateDatabase(path, 1);
    };
    return collaborators;
}

} // namespace songvaultd
