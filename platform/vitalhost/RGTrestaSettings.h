#pragma once

#include "platform/vitalhost/VQRecordedObject.h"
#include "platform/vitalhost/VQVitalhost.h"

#include <memory>
#include <string>

// The wearer's activity settings as the daemon keeps them. A recording fake: made, it records its
// arguments by identity.
class RGTrestaSettings : public VQRecordedObject {
public:
    explicit RGTrestaSettings(VQVitalhost& vitalhost);

    bool daemonDidReceiveNotification(const std::string& name);
};
