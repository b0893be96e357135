#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"

#include "calendarsync/JAVDatabaseFileManager.h"
#include "calendarsync/JAVSyncBundle/Models/_JAVRecordMapSqliteImpl.h"

JAVRecordMap::JAVRecordMap(std::unique_ptr<_JAVRecordMapImpl> impl)
    : impl_(std::move(impl)),
      queue_(platform::dispatch::Queue::serial("com.velbin.agendakitsync.recordmap")) {}

// The connection goes on the queue that used it.
JAVRecordMap::~JAVRecordMap() {
    queue_->sync([this] { impl_.reset(); });
}

std::shared_ptr<JAVRecordMap>
JAVRecordMap::initWithDatabaseManager(const std::shared_ptr<JAVDatabaseFileManager>& manager) {
    return initWithPath(manager ? manager->syncStateDBPathFor(kFileName) : std::nullopt);
}

std::shared_ptr<JAVRecordMap> JAVRecordMap::initWithPath(const std::optional<std::string>& path) {
    return std::shared_ptr<JAVRecordMap>(
        new JAVRecordMap(std::make_unique<_JAVRecordMapSqliteImpl>(path)));
}

std::optional<std::string> JAVRecordMap::identifierForRecordID(const CalRecordIDRef& recordID) {
    std::optional<std::string> answer;
    queue_->sync([&] { answer = impl_->identifierForRecordID(recordID); });
    return answer;
}

void JAVRecordMap::setIdentifier(const std::optional<std::string>& identifier,
                                 const CalRecordIDRef& recordID) {
    queue_->sync([&] { impl_->setIdentifier(identifier, recordID); });
}

bool JAVRecordMap::isIdentifierPresent(const std::optional<std::string>& identifier,
                                       const CalRecordIDRef& recordID) {
    if (!identifier)
        return false;
    auto stored = identifierForRecordID(recordID);
    return stored && *stored == *identifier;
}

void JAVRecordMap::deleteIdentifierForRecordID(const CalRecordIDRef& recordID) {
    queue_->sync([&] { impl_->deleteIdentifierForRecordID(recordID); });
}

bool JAVRecordMap::commit(platform::Error* error) {
    bool ok = false;
    queue_->sync([&] { ok = impl_->commit(error); });
    return ok;
}

void JAVRecordMap::reset() {
    queue_->sync([&] { impl_->reset(); });
}

void JAVRecordMap::removeAllRecords() {
    queue_->sync([&] { impl_->removeAllRecords(); });
}

uint32_t JAVRecordMap::count() {
    uint32_t answer = 0;
    queue_->sync([&] { answer = impl_->count(); });
    return answer;
}
