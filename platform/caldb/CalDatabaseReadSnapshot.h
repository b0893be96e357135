#pragma once

#include "platform/caldb/CalendarDatabase.h"

// For its scope, the lookups of one handle read one snapshot of the file under one read lock,
// instead of taking and dropping the lock for every statement: for a batch of lookups. A
// write through the handle is not held back: the snapshot ends before it and a new one begins
// after it.
class CalDatabaseReadSnapshot {
public:
    explicit CalDatabaseReadSnapshot(CalDatabaseRef db);
    ~CalDatabaseReadSnapshot();
    CalDatabaseReadSnapshot(const CalDatabaseReadSnapshot&) = delete;
    CalDatabaseReadSnapshot& operator=(const CalDatabaseReadSnapshot&) = delete;

private:
    CalDatabaseRef db_;
};
