#pragma once

#include <cstdint>

namespace platform::caldb {

// Names one row for ever: an entity type and a row number. A new entity's is temporary (row
// -1, told apart by a per-handle number) until the save gives it a row.
class CalRecordID {
public:
    CalRecordID(int entityType, int64_t row, int64_t temporaryNumber)
        : entityType_(entityType), row_(row), temporaryNumber_(temporaryNumber) {}

    int entityType() const { return entityType_; }
    int64_t row() const { return row_; }
    bool isTemporary() const { return row_ < 0; }

    bool operator==(const CalRecordID&) const = default;

private:
    int entityType_;
    int64_t row_;
    int64_t temporaryNumber_;
};

} // namespace platform::caldb
