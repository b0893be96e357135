#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/JXTimeZone.h"
#include "platform/health/VTActivitySummary.h"
#include "platform/vitalhost/VQRecordedObject.h"

#include <memory>
#include <mutex>
#include <optional>

// Today's activity summary as the health daemon keeps it, read from the device's health store.
// "Today" is the local day of now (or of the date override) in the system time zone (or the
// zone override). Scriptable to answer no summary at all. Its operations are virtual so that a
// plug-in calling it runs the daemon's code; safe from any thread.
class VQCurrentActivitySummaryHelper : public VQRecordedObject {
public:
    VQCurrentActivitySummaryHelper() : VQRecordedObject(HostRole{"currentActivitySummaryHelper"}) {}

    virtual std::optional<VTActivitySummary> todayActivitySummary() const;
    // The day index todayActivitySummary reads.
    virtual int64_t todayIndex() const;

    // Null: now again / the system zone again.
    virtual void setDateOverride(std::optional<platform::Date> date);
    virtual void setTimezoneOverride(std::shared_ptr<const platform::JXTimeZone> zone);
    virtual void setAnswersNoSummary(bool none);

private:
    mutable std::mutex mutex_;
    std::optional<platform::Date> dateOverride_;
    std::shared_ptr<const platform::JXTimeZone> zoneOverride_;
    bool answersNoSummary_ = false;
};
