/*
 * Puts one mutex in front of the SQLite-backed store that maps records to identifiers. The
 * forwarding methods take the lock and pass the call on, so operations from several threads run
 * one at a time.
 */
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"

#include "calendarsync/JAVDatabaseFileManager.h"
#include "calendarsync/JAVSyncBundle/Models/_JAVRecordMapSqliteImpl.h"

JAVRecordMap::JAVRecordMap(std::unique_ptr<_JAVRecordMapImpl> impl) : impl_(std::move(impl)) {}

// Defined here because the header only forward-declares the implementation class, and destroying
// the unique_ptr needs the complete type.
JAVRecordMap::~JAVRecordMap() = default;

std::shared_ptr<JAVRecordMap>
JAVRecordMap::initWithDatabaseManager(const std::shared_ptr<JAVDatabaseFileManager>& manager) {
    // Without a manager there is no path, so the map opens on the temporary database rather than
    // failing.
    return initWithPath(manager ? manager->syncStateDBPathFor(kFileName) : std::nullopt);
}

std::shared_ptr<JAVRecordMap> JAVRecordMap::initWithPath(const std::optional<std::string>& path) {
    // The constructor is private, which std::make_shared could not reach.
    return std::shared_ptr<JAVRecordMap>(
        new JAVRecordMap(std::make_unique<_JAVRecordMapSqliteImpl>(path)));
}

std::optional<std::string> JAVRecordMap::identifierForRecordID(const CalRecordIDRef& recordID) {
    std::lock_guard lock(mutex_);
    return impl_->identifierForRecordID(recordID);
}

void JAVRecordMap::setIdentifier(const std::optional<std::string>& identifier,
                                 const CalRecordIDRef& recordID) {
    std::lock_guard lock(mutex_);
    impl_->setIdentifier(identifier, recordID);
}

void JAVRecordMap::setIdentifiers(const std::vector<JAVRecordMapping>& mappings) {
    std::lock_guard lock(mutex_);
    impl_->setIdentifiers(mappings);
}

bool JAVRecordMap::isIdentifierPresent(const std::optional<std::string>& identifier,
                                       const CalRecordIDRef& recordID) {
    // A missing identifier matches nothing, not even a record that has none stored.
    if (!identifier)
        return false;
    // The called method takes the lock itself. Holding it here too would deadlock, as std::mutex
    // is not recursive.
    auto stored = identifierForRecordID(recordID);
    return stored && *stored == *identifier;
}

void JAVRecordMap::deleteIdentifierForRecordID(const CalRecordIDRef& recordID) {
    std::lock_guard lock(mutex_);
    impl_->deleteIdentifierForRecordID(recordID);
}

bool JAVRecordMap::commit(platform::Error* error) {
    std::lock_guard lock(mutex_);
    return impl_->commit(error);
}

void JAVRecordMap::reset() {
    std::lock_guard lock(mutex_);
    impl_->reset();
}

void JAVRecordMap::removeAllRecords() {
    std::lock_guard lock(mutex_);
    impl_->removeAllRecords();
}

uint32_t JAVRecordMap::count() {
    std::lock_guard lock(mutex_);
    return impl_->count();
}
