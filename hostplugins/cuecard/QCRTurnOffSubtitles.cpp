/*
 * Disables by type alone: the legible option it sends has no identifier, so no subtitle must be
 * named.
 */
#include "hostplugins/cuecard/QCRTurnOffSubtitles.h"

#include "hostplugins/cuecard/CQRemotecueFunctions.h"

using namespace platform::nowplaying;

void QCRTurnOffSubtitles::performWithCompletion(Completion completion) {
    CQRemotecueDisableLanguageOption(kRCLanguageOptionTypeLegible,
                                     CQCompletionHandingDictionary(std::move(completion)));
}
