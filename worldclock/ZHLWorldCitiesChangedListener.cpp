/*
 * Passes changes of the world clock preferences on to registered blocks. A notification goes
 * through preferencesDidChange to the main queue, where the city store is checked and reloaded
 * before the blocks are called. The system notification is observed only while there are records:
 * the first one added activates the listener, and removing the last deactivates it. The record
 * list has no lock and is read on the main queue, so adding and removing belong there too.
 */
#include "worldclock/ZHLWorldCitiesChangedListener.h"

#include "platform/kronlet/WorldClockManager.h"
#include "platform/kronlet/WorldClockPreferences.h"
#include "platform/notify/BQNotificationCenter.h"
#include "worldclock/MRDUserDefaults.h"
#include "worldclock/ZHLLogging.h"
#include "worldclock/ZHLPerformanceTestFile.h"

#include <algorithm>

namespace meridians {

using namespace platform;

void ZHLWorldCitiesChangedListener::preferencesDidChange() {
    // The time is taken before the hop to the main queue, so it does not include any wait there.
    if (MRDPerformanceTestingEnabled())
        ZHLPerformanceTestFile::recordCityAddTestEntry(
            "cityAdded", Dictionary{{"timestamp", Value(ZHLPerformanceTestFile::now())}});
    dispatch::mainQueue()->async(
        [] { ZHLWorldCitiesChangedListener::sharedListener()._notifyPrefsChanged(); });
}

ZHLWorldCitiesChangedListener& ZHLWorldCitiesChangedListener::sharedListener() {
    static ZHLWorldCitiesChangedListener* listener = new ZHLWorldCitiesChangedListener();
    return *listener;
}

bool ZHLWorldCitiesChangedListener::contains(
    const ZHLWorldClockPreferencesListenerObserver& record) const {
    return std::any_of(observers_.begin(), observers_.end(),
                       [&record](const auto& kept) { return kept->isEqual(record); });
}

std::shared_ptr<ZHLWorldClockPreferencesListenerObserver>
ZHLWorldCitiesChangedListener::addObserverOnQueue(
    std::shared_ptr<dispatch::Queue> queue, ZHLWorldClockPreferencesListenerObserver::Block block) {
    // Both a null pointer and an empty function are refused, as either would fail when called.
    if (!block || !*block) {
        MRDLog().debug("Attempt to set nil block on %@ ", "ZHLWorldCitiesChangedListener");
        return nullptr;
    }
    auto record = std::make_shared<ZHLWorldClockPreferencesListenerObserver>(std::move(queue),
                                                                             std::move(block));
    // An equal record is not added twice. The caller gets the new, unkept one, which still works
    // for removal because removeObserver compares with isEqual and not by address.
    if (contains(*record))
        return record;
    observers_.push_back(record);
    if (!active_)
        activate();
    return record;
}

void ZHLWorldCitiesChangedListener::removeObserver(
    const std::shared_ptr<ZHLWorldClockPreferencesListenerObserver>& record) {
    if (!record)
        return;
    std::erase_if(observers_, [&record](const auto& kept) { return kept->isEqual(*record); });
    if (observers_.empty())
        deactivate();
}

void ZHLWorldCitiesChangedListener::activate() {
    active_ = true;
    // The callback captures nothing and finds the listener through sharedListener. The null
    // observer and the name must match those given in deactivate.
    notify::BQNotificationCenterAddObserver(
        notify::BQNotificationCenterGetProcessWideNotifyCenter(), nullptr,
        [](notify::BQNotificationCenter&, const void*, const std::string&, const void*,
           const Dictionary&) { preferencesDidChange(); },
        kronlet::kWorldClockPreferencesChangedNotification, nullptr,
        notify::BQNotificationSuspensionBehavior::DeliverImmediately);
}

void ZHLWorldCitiesChangedListener::deactivate() {
    active_ = false;
    notify::BQNotificationCenterRemoveObserver(
        notify::BQNotificationCenterGetProcessWideNotifyCenter(), nullptr,
        kronlet::kWorldClockPreferencesChangedNotification, nullptr);
}

void ZHLWorldCitiesChangedListener::_notifyPrefsChanged() {
    // The last observer may have gone while this call waited on the main queue.
    if (!active_)
        return;
    auto& store = kronlet::WorldClockManager::sharedManager();
    if (!store.checkIfCitiesModified())
        return;
    // Loaded before the blocks are called, so that they find the new cities in the store.
    store.loadCities();
    // A copy: a block run at once may add or remove observers.
    const auto records = observers_;
    for (const auto& record : records) {
        // The block itself is captured, not the record. Since the loop runs over a copy, a block
        // removed by an earlier one is still called in this round.
        if (record->queue())
            record->queue()->async([block = record->block()] { (*block)(); });
        else
            (*record->block())();
    }
}

} // namespace meridians
