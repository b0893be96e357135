#pragma once

#include "platform/assistant/OBCQVideoSetDefaultAudioTrack.h"

// Lets the player choose the audio track: the automatic audio option, enabled.
class QCRSetDefaultAudioTrack : public platform::assistant::OBCQVideoSetDefaultAudioTrack {
public:
    void performWithCompletion(Completion completion) override;
};
