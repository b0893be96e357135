#pragma once

#include <string>

namespace testsupport {

// A file of the build tree: $VELBIN_BUILD_DIR (which velbin_test sets) joined with the
// relative path, else the build tree this library was configured in.
std::string builtProgram(const std::string& relativePath);

// What the device harness runs and installs.
std::string svcmgrProgram();
std::string crierdProgram();
std::string platformPublicKeyFile();

} // namespace testsupport
