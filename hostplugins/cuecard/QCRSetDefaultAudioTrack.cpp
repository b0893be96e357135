/*
 * Enables an audible option without an identifier, which leaves the track open, and hands the
 * outcome on as a dictionary.
 */
#include "hostplugins/cuecard/QCRSetDefaultAudioTrack.h"

#include "hostplugins/cuecard/CQRemotecueFunctions.h"

using namespace platform::nowplaying;

void QCRSetDefaultAudioTrack::performWithCompletion(Completion completion) {
    CQRemotecueSetLanguageOption(true,
                                 CQLanguageOptionCreate(kRCLanguageOptionTypeAudible, std::nullopt),
                                 CQCompletionHandingDictionary(std::move(completion)));
}
