#pragma once

#include "appregistry/QSTWorkspaceChangeLogAnchor.h"
#include "platform/kz/KZChange.h"

#include <memory>
#include <string>
#include <vector>

namespace appregistry {

using QSTChangeList = std::vector<std::shared_ptr<platform::kz::KZChange>>;

// What one registry callback changed, and where in the registry's history.
class QSTWorkspaceChangeLogEntry {
public:
    QSTWorkspaceChangeLogEntry(QSTChangeList changes, QSTWorkspaceChangeLogAnchor anchor)
        : changes_(std::move(changes)), anchor_(std::move(anchor)) {}

    const QSTChangeList& changes() const { return changes_; }
    void setChanges(QSTChangeList changes) { changes_ = std::move(changes); }
    const QSTWorkspaceChangeLogAnchor& anchor() const { return anchor_; }
    void setAnchor(QSTWorkspaceChangeLogAnchor anchor) { anchor_ = std::move(anchor); }
    std::string description() const;

private:
    QSTChangeList changes_;
    QSTWorkspaceChangeLogAnchor anchor_;
};

} // namespace appregistry
