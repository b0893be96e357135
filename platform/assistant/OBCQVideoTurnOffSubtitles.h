#pragma once

#include "platform/assistant/OVServiceCommand.h"

namespace platform::assistant {

// Turns subtitles off. A plug-in subclasses it and performs it.
class OBCQVideoTurnOffSubtitles : public OVServiceCommand {};

} // namespace platform::assistant
