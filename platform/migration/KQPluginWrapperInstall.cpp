#include "platform/migration/KQPluginWrapperInstall.h"

#include "platform/foundation/BuiltFileInstall.h"
#include "platform/migration/KQPluginWrapperProtocol.h"

namespace platform::migration {

Status installMigrationPluginWrapper(const std::string& hostRoot) {
    return installBuiltFile(VELBIN_MIGRATION_PLUGIN_WRAPPER, hostRoot + kKQPluginWrapperPath,
                            "the migration plug-in wrapper");
}

} // namespace platform::migration
