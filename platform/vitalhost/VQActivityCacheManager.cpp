/*
 * Records an override request and runs its completion before returning; the date and zone are not
 * kept.
 */
#include "platform/vitalhost/VQActivityCacheManager.h"

#include "platform/vitalhost/VQRecordingLedger.h"

VQActivityCacheManager::VQActivityCacheManager(std::shared_ptr<VQProfile> profile)
    : VQRecordedObject("VQActivityCacheManager", {VQIdentityOf(profile.get())}) {}

void VQActivityCacheManager::setCurrentActivityCacheOverrideDate(
    std::optional<platform::Date> date, std::shared_ptr<const platform::JXTimeZone> zone,
    std::function<void()> completion) {
    record("setCurrentActivityCacheOverrideDate:timeZone:completion:",
           {date ? platform::Value(*date) : platform::Value(),
            zone ? platform::Value(zone->name()) : platform::Value(), bool(completion)});
    // Runs after the record, so a completion that reads the ledger finds this call there. An empty
    // function is skipped, as calling one would throw.
    if (completion)
        completion();
}
