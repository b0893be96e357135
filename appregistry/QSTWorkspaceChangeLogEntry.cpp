#include "appregistry/QSTWorkspaceChangeLogEntry.h"

#include "platform/log/Format.h"

namespace appregistry {

std::string QSTWorkspaceChangeLogEntry::description() const {
    return platform::log::format("<%@: %p; changeCount=%@; anchor=%@>", "QSTWorkspaceChangeLogEntry",
                                 static_cast<const void*>(this), changes_.size(), anchor_.description());
}

} // namespace appregistry
