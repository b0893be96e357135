/*
 * Joins the host root and the library's device path, which brings its own leading slash, for
 * installBuiltFile.
 */
#include "platform/crashreport/FaultnoteInstall.h"

#include "platform/foundation/BuiltFileInstall.h"

namespace platform::crashreport {

Status installFaultnote(const std::string& hostRoot) {
    return installBuiltFile(VELBIN_FAULTNOTE_LIBRARY, hostRoot + kFaultnoteLibraryPath,
                            "the crash-report library");
}

} // namespace platform::crashreport
