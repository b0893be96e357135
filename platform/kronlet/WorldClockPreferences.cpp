/*
 * Stores and loads the ordered city list in the shared preference domain, next to a generation
 * number that each write raises by one. Reading filters the stored array entry by entry, so one
 * bad entry costs only itself. Writing sets both keys, synchronizes, and only then posts the
 * notification, so listeners are told of a list that has been saved.
 */
#include "platform/kronlet/WorldClockPreferences.h"

#include "platform/log/Logger.h"
#include "platform/notify/BQNotificationCenter.h"
#include "platform/prefs/Preferences.h"

namespace platform::kronlet {

namespace {

const platform::log::Logger& preferencesLog() {
    static const auto* log = new platform::log::Logger("com.velbin.kronlet", "Preferences");
    return *log;
}

} // namespace

WorldClockPreferences::List WorldClockPreferences::read() {
    List list;
    // Read before the ids: if an edit shows up between the two reads, the older number stays
    // beside the newer ids, and a later comparison still sees a difference.
    list.generation = prefs::getAppIntegerValue(kCitiesGenerationKey, kKronletDomain);
    const Value ids = prefs::copyAppValue(kCityIdentifiersKey, kKronletDomain);
    if (ids.isNull())
        return list;
    if (!ids.isArray()) {
        preferencesLog().error("%s is not an array; no city listed", kCityIdentifiersKey);
        return list;
    }
    size_t index = 0;
    for (const Value& id : ids.asArray()) {
        // The range is checked before narrowing to int, so 2147483648 is skipped instead of
        // wrapping. Skipped entries still advance the index: 5, "x", 7 gives 5 and 7 and logs
        // entry 1.
        if (id.isInt() && id.asInt() > 0 && id.asInt() <= INT32_MAX)
            list.identifiers.push_back(int(id.asInt()));
        else
            preferencesLog().error("%s entry %zu skipped: not a city id", kCityIdentifiersKey,
                                   index);
        ++index;
    }
    return list;
}

bool WorldClockPreferences::write(const std::vector<int>& identifiers) {
    Array ids;
    for (int id : identifiers)
        ids.push_back(Value(int64_t(id)));
    const int64_t generation = prefs::getAppIntegerValue(kCitiesGenerationKey, kKronletDomain);
    prefs::setAppValue(kCityIdentifiersKey, Value(std::move(ids)), kKronletDomain);
    prefs::setAppValue(kCitiesGenerationKey, Value(generation + 1), kKronletDomain);
    if (!prefs::appSynchronize(kKronletDomain))
        return false;
    notify::BQNotificationCenterPostNotification(
        notify::BQNotificationCenterGetProcessWideNotifyCenter(),
        kWorldClockPreferencesChangedNotification, {});
    return true;
}

} // namespace platform::kronlet
