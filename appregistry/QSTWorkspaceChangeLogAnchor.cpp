#include "appregistry/QSTWorkspaceChangeLogAnchor.h"

#include "platform/log/Format.h"

#include <tuple>

namespace appregistry {

QSTWorkspaceChangeLogAnchor::QSTWorkspaceChangeLogAnchor(platform::Uuid uuid, uint64_t sequenceNumber,
                                                         uint64_t subSequenceNumber)
    : uuid_(uuid), sequenceNumber_(sequenceNumber), subSequenceNumber_(subSequenceNumber) {}

bool QSTWorkspaceChangeLogAnchor::isComparableToAnchor(const QSTWorkspaceChangeLogAnchor& other) const {
    return uuid_ == other.uuid_;
}

QSTComparisonResult QSTWorkspaceChangeLogAnchor::compare(const QSTWorkspaceChangeLogAnchor& other) const {
    const auto mine = std::tie(sequenceNumber_, subSequenceNumber_);
    const auto theirs = std::tie(other.sequenceNumber_, other.subSequenceNumber_);
    if (mine < theirs)
        return QSTComparisonResult::Ascending;
    if (theirs < mine)
        return QSTComparisonResult::Descending;
    return QSTComparisonResult::Same;
}

std::string QSTWorkspaceChangeLogAnchor::description() const {
    return platform::log::format("<%@: %p; UUID=%@; sequenceNumber=%@; subSequenceNumber=%@>",
                                 "QSTWorkspaceChangeLogAnchor", static_cast<const void*>(this),
                                 uuid_.string(), sequenceNumber_, subSequenceNumber_);
}

} // namespace appregistry
