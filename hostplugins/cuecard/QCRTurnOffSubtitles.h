#pragma once

#include "platform/assistant/OBCQVideoTurnOffSubtitles.h"

// Turns subtitles off: the subtitle option type, disabled.
class QCRTurnOffSubtitles : public platform::assistant::OBCQVideoTurnOffSubtitles {
public:
    void performWithCompletion(Completion completion) override;
};
