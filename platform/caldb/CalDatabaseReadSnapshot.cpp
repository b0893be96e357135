/*
 * Pairs beginReading() with endReading() over a scope, holding the DatabaseLock only during each
 * call, not between them.
 */
#include "platform/caldb/CalDatabaseReadSnapshot.h"

#include "platform/caldb/CalAccess.h"

using namespace platform::caldb;

CalDatabaseReadSnapshot::CalDatabaseReadSnapshot(CalDatabaseRef db) : db_(std::move(db)) {
    DatabaseLock lock(db_);
    if (lock)
        db_->beginReading();
}

CalDatabaseReadSnapshot::~CalDatabaseReadSnapshot() {
    DatabaseLock lock(db_);
    if (lock)
        db_->endReading();
}
