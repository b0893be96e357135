#pragma once

#include "platform/assistant/OVServiceCommand.h"

namespace platform::assistant {

// Lists the audio tracks and subtitle options. A plug-in subclasses it and performs it.
class OBCQVideoGetAudioTracksAndSubtitleOptions : public OVServiceCommand {};

} // namespace platform::assistant
