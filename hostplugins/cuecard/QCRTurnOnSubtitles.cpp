/*
 * Enables the legible option that carries desiredOptionId, and hands the outcome on as a
 * dictionary if a completion was given.
 */
#include "hostplugins/cuecard/QCRTurnOnSubtitles.h"

#include "hostplugins/cuecard/CQRemotecueFunctions.h"

using namespace platform::nowplaying;

void QCRTurnOnSubtitles::performWithCompletion(Completion completion) {
    CQRemotecueSetLanguageOption(
        true, CQLanguageOptionCreate(kRCLanguageOptionTypeLegible, desiredOptionId()),
        CQCompletionHandingDictionary(std::move(completion)));
}
