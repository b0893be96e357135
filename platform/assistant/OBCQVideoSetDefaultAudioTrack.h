#pragma once

#include "platform/assistant/OVServiceCommand.h"

namespace platform::assistant {

// Chooses the default audio track. A plug-in subclasses it and performs it.
class OBCQVideoSetDefaultAudioTrack : public OVServiceCommand {};

} // namespace platform::assistant
