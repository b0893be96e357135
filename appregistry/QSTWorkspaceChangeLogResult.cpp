#include "appregistry/QSTWorkspaceChangeLogResult.h"

namespace appregistry {

QSTWorkspaceChangeLogResult::QSTWorkspaceChangeLogResult(std::optional<QSTChangeList> changes,
                                                         QSTWorkspaceChangeLogAnchor anchor, bool truncated)
    : truncated_(truncated), changes_(std::move(changes)), anchor_(std::move(anchor)) {}

} // namespace appregistry
