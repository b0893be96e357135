// Calendar sync changes from the phone: any bytes become a record or nothing, and a record is
// applied to a fresh in-memory calendar database (with one syncable store and calendar to
// aim at) without a crash.
#include "calendarsync/JAVCalendarWrapper.h"
#include "calendarsync/JAVDeletionWrapper.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVProtobufSerializer.h"
#include "calendarsync/JAVSeenMap.h"
#include "calendarsync/JAVStoreWrapper.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/DevicePath.h"

#include <cstdlib>
#include <filesystem>
#include <string>

static std::shared_ptr<JAVEnvironment> environment() {
    static auto* env = [] {
        // Anything that opens the device's own file finds an empty root of its own.
        std::string root = (std::filesystem::temp_directory_path() / "agenda_change_fuzz.XXXXXX").string();
        if (!mkdtemp(root.data()))
            std::abort();
        platform::setDeviceRoot(root);
        auto e = new std::shared_ptr<JAVEnvironment>(std::make_shared<JAVEnvironment>());
        (*e)->setRecordMap(JAVRecordMap::initWithPath(std::nullopt));
        (*e)->setSeenMap(JAVSeenMap::initWithPath(std::nullopt));
        return e;
    }();
    return *env;
}

static CalDatabaseRef seededDatabase() {
    auto db = CalDatabaseCreateWithOptionsAndPath(6, ":memory:");
    if (!db)
        std::abort();
    auto store = CalDatabaseCreateStore(db);
    CalStoreSetType(store, kCalStoreTypeCalDAV);
    CalStoreSetAccountPersistentID(store, "acct-1");
    auto calendar = CalDatabaseCreateCalendar(db);
    CalEntitySetProperty(db, calendar, "UUID", platform::Value(std::string("CAL-1")));
    CalStoreAddCalendar(store, calendar);
    CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite);
    return db;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Data bytes(data, data + size);
    auto change = JAVProtobufSerializer().changeFromData(bytes, platform::kz::KZChangeType::Update);
    if (!change)
        return 0;
    auto store = JAVEventStore::initWithDatabase(seededDatabase(), environment());
    if (auto s = std::dynamic_pointer_cast<JAVStoreWrapper>(change))
        store->updateStore(s);
    else if (auto c = std::dynamic_pointer_cast<JAVCalendarWrapper>(change))
        store->updateCalendar(c);
    else if (auto i = std::dynamic_pointer_cast<JAVICSWrapper>(change))
        store->updateICS(i);
    else if (auto d = std::dynamic_pointer_cast<JAVDeletionWrapper>(change))
        store->deleteItem(d);
    store->_flushQueue();
    return 0;
}
