/*
 * Keeps a dictionary in memory and mirrors it to a property list file, with all access to the
 * dictionary on one serial queue. Making a store queues the load before anyone else can reach it,
 * so each later read or change runs after the load. Setters funnel into one queued change that in
 * turn queues a save of the whole dictionary; getters block on the queue and copy the value out.
 * Failed loads and saves are logged, not returned to the caller.
 */
#include "calendarsync/JAVTinyStore.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVDatabaseFileManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Transaction.h"

#include <string_view>

using platform::Dictionary;
using platform::Value;

// Queued work holds a process transaction until it has run, so the daemon is not ended with
// a change not yet written.
static void queueInTransaction(platform::dispatch::Queue& queue, std::function<void()> work) {
    // Begun on the caller's thread before the work is queued, so there is no gap in which a
    // pending change is uncovered.
    auto transaction = platform::tube::Transaction::begin("JAVTinyStore");
    queue.async([transaction, work = std::move(work)] {
        work();
        transaction->end();
    });
}

JAVTinyStore::JAVTinyStore(std::optional<std::string> path)
    : queue_(platform::dispatch::Queue::serial("TinyStore")), path_(std::move(path)) {}

std::shared_ptr<JAVTinyStore>
JAVTinyStore::initWithDatabaseManager(const std::shared_ptr<JAVDatabaseFileManager>& manager) {
    // A null manager gives no path, and so a store that lives in memory only.
    return initWithPath(manager ? manager->syncStateDBPathFor(kFileName) : std::nullopt);
}

std::shared_ptr<JAVTinyStore> JAVTinyStore::initWithPath(const std::optional<std::string>& path) {
    std::shared_ptr<JAVTinyStore> store(new JAVTinyStore(path));
    // The block holds a strong reference, so the store lives until its load has run even if the
    // caller drops it at once.
    queueInTransaction(*store->queue_, [store] { store->_loadPlist(); });
    return store;
}

// What the file held, or none when it is missing, empty or not a dictionary of ours.
void JAVTinyStore::_loadPlist() {
    plistContents_.clear();
    // Having no path is treated as an empty file and takes the same early return, leaving the
    // dictionary empty.
    auto data = path_ ? platform::readFile(*path_) : platform::Result<std::string>(std::string());
    if (!data.ok() || data->empty()) {
        JAVDaemonLog().notice("dataWithContentsOfFile gave us nothing");
        return;
    }
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(data->data()), data->size());
    auto plist = platform::readPropertyList(bytes);
    if (!plist.ok()) {
        JAVDaemonLog().notice("propertyListWithData gave us nothing. Error: %{public}@",
                              plist.error());
        return;
    }
    if (!plist->isDictionary()) {
        auto error = platform::Error::withDescription(
            platform::kPropertyListErrorDomain, 0,
            std::string("root is ") + Value::typeName(plist->type()) + ", not a dictionary");
        JAVDaemonLog().notice("propertyListWithData gave us nothing. Error: %{public}@", error);
        return;
    }
    plistContents_ = plist->asDictionary();
}

void JAVTinyStore::_savePlist() {
    auto data = platform::writeBinaryPropertyList(Value(plistContents_));
    if (!data.ok()) {
        JAVDaemonLog().error("Error serializing out plist: %{public}@", data.error());
        return;
    }
    if (!path_) {
        JAVDaemonLog().error("Error writing out plist");
        return;
    }
    std::string_view contents(reinterpret_cast<const char*>(data->data()), data->size());
    // An atomic write leaves either the old file or the new one, not half of each. After a failure
    // the dictionary still holds the change, and the next save writes it again with the rest.
    if (!platform::writeFileAtomically(*path_, contents, 0600).ok())
        JAVDaemonLog().error("Error writing out plist");
}

void JAVTinyStore::storeValue(std::optional<Value> value, const std::string& key) {
    // Keeps the store alive until the change and its save have run. This needs the store to be
    // owned by a shared pointer, which both factories ensure.
    auto self = shared_from_this();
    queueInTransaction(*queue_, [self, value = std::move(value), key] {
        if (value)
            self->plistContents_[key] = *value;
        else
            self->plistContents_.erase(key);
        // Queued behind changes already waiting, not run in place: if A and B are both queued, the
        // order is A, B, save, save, and the first save already holds both. The new transaction
        // begins before the outer one ends, so cover is unbroken.
        queueInTransaction(*self->queue_, [self] { self->_savePlist(); });
    });
}

void JAVTinyStore::setStringValue(const std::optional<std::string>& value, const std::string& key) {
    storeValue(value ? std::optional<Value>(Value(*value)) : std::nullopt, key);
}

void JAVTinyStore::setIntegerValue(int32_t value, const std::string& key) {
    storeValue(Value(int64_t(value)), key);
}

void JAVTinyStore::setDoubleValue(double value, const std::string& key) {
    storeValue(Value(value), key);
}

std::optional<Value> JAVTinyStore::valueForKey(const std::string& key) const {
    std::optional<Value> found;
    // Waits for everything queued earlier, including the load. Calling this from work on the same
    // queue would wait on itself for ever.
    queue_->sync([&] {
        auto it = plistContents_.find(key);
        if (it != plistContents_.end())
            found = it->second;
    });
    return found;
}

Value JAVTinyStore::getStringValueForKey(const std::string& key, const Value& fallback) const {
    auto value = valueForKey(key);
    return value ? *value : fallback;
}

// A number answers its value; anything else the file may hold reads as absent.
int32_t JAVTinyStore::getIntegerValueForKey(const std::string& key, int32_t fallback) const {
    auto value = valueForKey(key);
    // A string under this key gives the fallback, not a parsed number.
    if (!value || !value->isNumber())
        return fallback;
    return int32_t(value->asInt());
}

double JAVTinyStore::getDoubleValueForKey(const std::string& key, double fallback) const {
    auto value = valueForKey(key);
    if (!value || !value->isNumber())
        return fallback;
    return value->asDouble();
}

// A change queues its save from inside its own step, so the second pass waits for saves
// that the first one's predecessors queued.
void JAVTinyStore::flush() const {
    // With A queued, the first pass returns once A has run and queued its save; the second is
    // queued behind that save and returns after it.
    queue_->sync([] {});
    queue_->sync([] {});
}
