#pragma once

#include "platform/foundation/Uuid.h"

#include <cstdint>
#include <string>

namespace appregistry {

enum class QSTComparisonResult { Ascending = -1, Same = 0, Descending = 1 };

// A point in the registry's history: its knowledge stamp, and an order among entries recorded
// at one sequence number. Anchors compare only under the same UUID.
class QSTWorkspaceChangeLogAnchor {
public:
    QSTWorkspaceChangeLogAnchor(platform::Uuid uuid, uint64_t sequenceNumber, uint64_t subSequenceNumber = 0);

    bool isComparableToAnchor(const QSTWorkspaceChangeLogAnchor& other) const;
    // By sequence number, then sub-sequence number; meaningful only for comparable anchors.
    QSTComparisonResult compare(const QSTWorkspaceChangeLogAnchor& other) const;
    std::string description() const;

    const platform::Uuid& UUID() const { return uuid_; }
    uint64_t sequenceNumber() const { return sequenceNumber_; }
    uint64_t subSequenceNumber() const { return subSequenceNumber_; }

    bool operator==(const QSTWorkspaceChangeLogAnchor&) const = default;

private:
    platform::Uuid uuid_;
    uint64_t sequenceNumber_;
    uint64_t subSequenceNumber_;
};

} // namespace appregistry
