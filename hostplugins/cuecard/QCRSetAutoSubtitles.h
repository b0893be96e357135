#pragma once

#include "platform/assistant/OBCQVideoSetAutoSubtitles.h"

// Lets the player choose subtitles: the automatic subtitle option, enabled.
class QCRSetAutoSubtitles : public platform::assistant::OBCQVideoSetAutoSubtitles {
public:
    void performWithCompletion(Completion completion) override;
};
