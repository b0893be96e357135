#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/JXTimeZone.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <functional>
#include <memory>
#include <optional>

// The daemon's cache of today's activity; an override completes at once. A recording fake: made, it
// records its arguments by identity.
class VQActivityCacheManager : public VQRecordedObject {
public:
    explicit VQActivityCacheManager(std::shared_ptr<VQProfile> profile);

    // Records the date (null: none), the zone's name (null: none) and whether there is a
    // completion, then completes.
    void setCurrentActivityCacheOverrideDate(std::optional<platform::Date> date,
                                             std::shared_ptr<const platform::JXTimeZone> zone,
                                             std::function<void()> completion);
};
