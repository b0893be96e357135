/*
 * Joins root and library path by plain concatenation; the path's leading slash separates them, so
 * hostRoot needs none.
 */
#include "platform/hearthcast/HZInstall.h"

#include "platform/foundation/BuiltFileInstall.h"

namespace platform::hearthcast {

Status installHearthcast(const std::string& hostRoot) {
    return installBuiltFile(VELBIN_HEARTHCAST_LIBRARY, hostRoot + kHearthcastLibraryPath,
                            "the Hearthcast module");
}

} // namespace platform::hearthcast
