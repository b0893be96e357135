#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/JXTimeZone.h"
#include "platform/vitalhost/VQRecordedObject.h"
#include "platform/vitalhost/VQVitalhost.h"
#include "platform/vitalhost/VQVitalhostReadyObserver.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The base of a health daemon plug-in: the daemon makes its principal object with itself (the
// entry point "<principal>Create(VQVitalhost*)") and calls it on the daemon's queue.
class VQHealthExtensionsPlugin : public VQVitalhostReadyObserver {
public:
    // Whether the base can be made for this daemon; when not, the plug-in makes nothing and its
    // entry point answers null.
    static bool canInitWithVitalhost(VQVitalhost& vitalhost) {
        return !vitalhost.baseInitDeclines();
    }

    explicit VQHealthExtensionsPlugin(VQVitalhost& vitalhost) : vitalhost_(vitalhost) {}

    VQVitalhost& vitalhost() const { return vitalhost_; }

    virtual std::string pluginIdentifier() = 0;
    // True when a manager of the plug-in took the notification.
    virtual bool daemonDidReceiveNotification(const std::string& name) = 0;
    virtual std::vector<std::shared_ptr<VQRecordedObject>> dataCollectors() = 0;
    // Date and zone null: no override. The completion (if any) once the override is in place.
    virtual void
    setCurrentActivityCacheOverrideDate(std::optional<platform::Date> date,
                                        std::shared_ptr<const platform::JXTimeZone> zone,
                                        std::function<void()> completion) = 0;

private:
    VQVitalhost& vitalhost_;
};
