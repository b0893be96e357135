#pragma once

#include "platform/assistant/OVServiceCommand.h"

namespace platform::assistant {

// Chooses the audio track named by desiredOptionId. A plug-in subclasses it and performs it.
class OBCQVideoSetAudioTrack : public OVServiceCommand {
public:
    // The option's identifier, from the request's "desiredOptionId".
    std::optional<std::string> desiredOptionId() const { return stringProperty("desiredOptionId"); }
};

} // namespace platform::assistant
