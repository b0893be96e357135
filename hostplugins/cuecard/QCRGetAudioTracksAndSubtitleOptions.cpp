/*
 * Asks for the now-playing info, extracts its language options and answers with them or with a
 * failure. The outcome hangs on whether there are options, not on the error: missing info and info
 * without options both fail, and the error just picks the failure code.
 */
#include "hostplugins/cuecard/QCRGetAudioTracksAndSubtitleOptions.h"

#include "platform/assistant/OBCQErrorCodes.h"
#include "platform/assistant/OBCQVideoGetAudioTracksAndSubtitleOptionsCompleted.h"
#include "platform/assistant/OBCommandFailed.h"
#include "platform/assistant/OVCuecardInfo.h"
#include "platform/nowplaying/RemotecueFunctions.h"

using namespace platform;
using namespace platform::assistant;
using namespace platform::nowplaying;

namespace {

// Error codes have meaning only within their domain, so both must match. No error at all gives
// false.
bool isNothingPlaying(const std::optional<Error>& error) {
    return error && error->code() == kRCRemotecueErrorNothingPlaying &&
           error->domain() == kRCRemotecueFrameworkErrorDomain;
}

} // namespace

void QCRGetAudioTracksAndSubtitleOptions::performWithCompletion(Completion completion) {
    if (!completion)
        return;
    OVGetCuecardInfoDictionary(dispatch::globalQueue(), [completion](std::optional<Dictionary> info,
                                                                     std::optional<Error> error) {
        auto options =
            info ? OVLanguageOptionsForCuecardInfo(*info) : std::vector<RCLanguageOptionRef>{};
        // Options win even if an error came along with the info.
        if (!options.empty()) {
            OBCQVideoGetAudioTracksAndSubtitleOptionsCompleted done;
            done.setLanguageOptions(std::move(options));
            return completion(done.dictionary());
        }
        completion(isNothingPlaying(error) ? OBCommandFailed::commandFailedWithErrorCode(
                                                 OBCQVideoNothingPlayingErrorCode)
                                                 .dictionary()
                                           : OBCommandFailed::commandFailed().dictionary());
    });
}
