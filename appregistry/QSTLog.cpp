#include "appregistry/QSTLog.h"

namespace appregistry {

static constexpr const char* kSubsystem = "Rosterbook";

const platform::log::Logger& qst_workspace_log() {
    static const auto* log = new platform::log::Logger(kSubsystem, "workspace");
    return *log;
}

const platform::log::Logger& qst_sync_log() {
    static const auto* log = new platform::log::Logger(kSubsystem, "sync");
    return *log;
}

} // namespace appregistry
