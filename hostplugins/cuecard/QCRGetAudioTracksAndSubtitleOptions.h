#pragma once

#include "platform/assistant/OBCQVideoGetAudioTracksAndSubtitleOptions.h"

// Lists the audio tracks and subtitle options of what plays; nothing is asked when nobody waits for
// the answer.
class QCRGetAudioTracksAndSubtitleOptions
    : public platform::assistant::OBCQVideoGetAudioTracksAndSubtitleOptions {
public:
    void performWithCompletion(Completion completion) override;
};
