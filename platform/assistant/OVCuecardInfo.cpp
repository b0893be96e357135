#include "platform/assistant/OVCuecardInfo.h"

#include "platform/nowplaying/RemotecueFunctions.h"

namespace platform::assistant {

void OVGetCuecardInfoDictionary(
    const std::shared_ptr<dispatch::Queue>& queue,
    std::function<void(std::optional<Dictionary>, std::optional<Error>)> completion) {
    nowplaying::RCRemotecueGetNowPlayingInfo(queue, std::move(completion));
}

std::vector<nowplaying::RCLanguageOptionRef>
OVLanguageOptionsForCuecardInfo(const Dictionary& info) {
    std::vector<nowplaying::RCLanguageOptionRef> out;
    const Array* list = get<Array>(info, kOVCuecardInfoLanguageOptionsKey);
    for (const auto& entry : list ? *list : Array{})
        if (const Dictionary* d = entry.getIf<Dictionary>())
            if (auto option = nowplaying::RCLanguageOptionFromDictionary(*d))
                out.push_back(option);
    return out;
}

} // namespace platform::assistant
