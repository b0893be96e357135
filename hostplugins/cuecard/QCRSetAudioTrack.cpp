/*
 * Enables the audible option that carries desiredOptionId, and hands the outcome on as a
 * dictionary if a completion was given.
 */
#include "hostplugins/cuecard/QCRSetAudioTrack.h"

#include "hostplugins/cuecard/CQRemotecueFunctions.h"

using namespace platform::nowplaying;

void QCRSetAudioTrack::performWithCompletion(Completion completion) {
    CQRemotecueSetLanguageOption(
        true, CQLanguageOptionCreate(kRCLanguageOptionTypeAudible, desiredOptionId()),
        CQCompletionHandingDictionary(std::move(completion)));
}
