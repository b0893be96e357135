/*
 * Creates the bundle's commands by class name from one fixed table. commandClassNames and
 * makeCommand both read that table, so a listed name can also be made, and a new command needs
 * just one entry here.
 */
#include "hostplugins/cuecard/QCRCuecardBundle.h"

#include "hostplugins/cuecard/QCRGetAudioTracksAndSubtitleOptions.h"
#include "hostplugins/cuecard/QCRSetAudioTrack.h"
#include "hostplugins/cuecard/QCRSetAutoSubtitles.h"
#include "hostplugins/cuecard/QCRSetDefaultAudioTrack.h"
#include "hostplugins/cuecard/QCRTurnOffSubtitles.h"
#include "hostplugins/cuecard/QCRTurnOnSubtitles.h"

#include <utility>

using platform::assistant::OVServiceCommand;

namespace {

// Gives each class a function of the same signature, so the table can hold plain function
// pointers.
template <class C> std::unique_ptr<OVServiceCommand> make() {
    return std::make_unique<C>();
}

using Maker = std::unique_ptr<OVServiceCommand> (*)();

const std::pair<const char*, Maker> kCommands[] = {
    {"QCRSetDefaultAudioTrack", &make<QCRSetDefaultAudioTrack>},
    {"QCRSetAudioTrack", &make<QCRSetAudioTrack>},
    {"QCRTurnOffSubtitles", &make<QCRTurnOffSubtitles>},
    {"QCRSetAutoSubtitles", &make<QCRSetAutoSubtitles>},
    {"QCRTurnOnSubtitles", &make<QCRTurnOnSubtitles>},
    {"QCRGetAudioTracksAndSubtitleOptions", &make<QCRGetAudioTracksAndSubtitleOptions>},
};

} // namespace

std::vector<std::string> QCRCuecardBundle::commandClassNames() const {
    std::vector<std::string> out;
    for (const auto& entry : kCommands)
        out.push_back(entry.first);
    return out;
}

std::unique_ptr<OVServiceCommand> QCRCuecardBundle::makeCommand(const std::string& className) {
    // The match is exact and case-sensitive; an unlisted name falls through to null.
    for (const auto& [name, maker] : kCommands)
        if (className == name)
            return maker();
    return nullptr;
}
