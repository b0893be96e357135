#include "platform/purge/HoardpurgeInstall.h"

#include "platform/foundation/BuiltFileInstall.h"
#include "platform/purge/HoardpurgeModule.h"

namespace platform::purge {

Status installHoardpurge(const std::string& hostRoot) {
    return installBuiltFile(VELBIN_HOARDPURGE_LIBRARY, hostRoot + kHoardpurgeLibraryPath,
                            "the purge service library");
}

} // namespace platform::purge
