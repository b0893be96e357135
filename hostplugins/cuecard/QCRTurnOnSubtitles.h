#pragma once

#include "platform/assistant/OBCQVideoTurnOnSubtitles.h"

// Turns on the subtitle option named by desiredOptionId.
class QCRTurnOnSubtitles : public platform::assistant::OBCQVideoTurnOnSubtitles {
public:
    void performWithCompletion(Completion completion) override;
};
