#pragma once

#include "appregistry/QSTWorkspaceChangeLogAnchor.h"
#include "appregistry/QSTWorkspaceChangeLogEntry.h"

#include <optional>

namespace appregistry {

// The changes a session sends and the anchor it reaches with them; a truncated result has no
// changes: the log no longer covers what was asked.
class QSTWorkspaceChangeLogResult {
public:
    QSTWorkspaceChangeLogResult(std::optional<QSTChangeList> changes, QSTWorkspaceChangeLogAnchor anchor,
                                bool truncated);

    bool isTruncated() const { return truncated_; }
    void setTruncated(bool truncated) { truncated_ = truncated; }
    const std::optional<QSTChangeList>& changes() const { return changes_; }
    void setChanges(std::optional<QSTChangeList> changes) { changes_ = std::move(changes); }
    const QSTWorkspaceChangeLogAnchor& anchor() const { return anchor_; }
    void setAnchor(QSTWorkspaceChangeLogAnchor anchor) { anchor_ = std::move(anchor); }

private:
    bool truncated_;
    std::optional<QSTChangeList> changes_;
    QSTWorkspaceChangeLogAnchor anchor_;
};

} // namespace appregistry
