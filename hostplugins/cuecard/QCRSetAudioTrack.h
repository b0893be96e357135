#pragma once

#include "platform/assistant/OBCQVideoSetAudioTrack.h"

// Chooses the audio option named by desiredOptionId.
class QCRSetAudioTrack : public platform::assistant::OBCQVideoSetAudioTrack {
public:
    void performWithCompletion(Completion completion) override;
};
