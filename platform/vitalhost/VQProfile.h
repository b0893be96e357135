#pragma once

#include "platform/vitalhost/VQCurrentActivitySummaryHelper.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>

// The wearer's profile in the health daemon: what profile-bound managers are made with.
class VQProfile : public VQRecordedObject {
public:
    VQProfile()
        : VQRecordedObject(HostRole{"profile"}),
          helper_(std::make_shared<VQCurrentActivitySummaryHelper>()) {}

    virtual std::shared_ptr<VQCurrentActivitySummaryHelper> currentActivitySummaryHelper() const {
        return helper_;
    }

private:
    std::shared_ptr<VQCurrentActivitySummaryHelper> helper_;
};
