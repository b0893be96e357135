/*
 * Enables a legible option without an identifier, which leaves the choice open, and hands the
 * outcome on as a dictionary.
 */
#include "hostplugins/cuecard/QCRSetAutoSubtitles.h"

#include "hostplugins/cuecard/CQRemotecueFunctions.h"

using namespace platform::nowplaying;

void QCRSetAutoSubtitles::performWithCompletion(Completion completion) {
    CQRemotecueSetLanguageOption(true,
                                 CQLanguageOptionCreate(kRCLanguageOptionTypeLegible, std::nullopt),
                                 CQCompletionHandingDictionary(std::move(completion)));
}
