#pragma once

#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>
#include <string>

// Settings a test hook puts in place of the real ones. A recording fake: made, it records its
// arguments by identity.
class RGMockTrestaSettings : public VQRecordedObject {
public:
    RGMockTrestaSettings();

    void setPrivacySettingValue(const platform::Value& value, const std::string& key);
};
