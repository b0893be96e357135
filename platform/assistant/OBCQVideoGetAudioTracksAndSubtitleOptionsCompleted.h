#pragma once

#include "platform/foundation/Value.h"
#include "platform/nowplaying/RemotecueFunctions.h"

#include <vector>

namespace platform::assistant {

// The answer of a listing: the language options of what plays.
class OBCQVideoGetAudioTracksAndSubtitleOptionsCompleted {
public:
    void setLanguageOptions(std::vector<nowplaying::RCLanguageOptionRef> options) {
        options_ = std::move(options);
    }
    const std::vector<nowplaying::RCLanguageOptionRef>& languageOptions() const { return options_; }

    Dictionary dictionary() const {
        Array options;
        for (const auto& o : options_)
            if (o)
                options.push_back(nowplaying::RCLanguageOptionDictionary(*o));
        return Dictionary{{"class", "GetAudioTracksAndSubtitleOptionsCompleted"},
                          {"languageOptions", std::move(options)}};
    }

private:
    std::vector<nowplaying::RCLanguageOptionRef> options_;
};

} // namespace platform::assistant
