#pragma once

#include "platform/assistant/OVServiceCommand.h"

namespace platform::assistant {

// Lets the player choose subtitles. A plug-in subclasses it and performs it.
class OBCQVideoSetAutoSubtitles : public OVServiceCommand {};

} // namespace platform::assistant
