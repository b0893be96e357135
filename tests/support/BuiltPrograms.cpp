/*
 * Resolves paths of built files: the build tree can be redirected by the environment at run time,
 * the other paths are fixed at compile time.
 */
#include "tests/support/BuiltPrograms.h"

#include <cstdlib>

namespace testsupport {

std::string builtProgram(const std::string& relativePath) {
    const char* dir = std::getenv("VELBIN_BUILD_DIR");
    // A variable that is set but empty counts as unset.
    std::string base = dir && *dir ? dir : VELBIN_CONFIGURED_BUILD_DIR;
    return base + "/" + relativePath;
}

std::string svcmgrProgram() {
    return VELBIN_SVCMGR_PROGRAM;
}

std::string crierdProgram() {
    return VELBIN_CRIERD_PROGRAM;
}

std::string platformPublicKeyFile() {
    return VELBIN_PLATFORM_PUBKEY_FILE;
}

} // namespace testsupport
