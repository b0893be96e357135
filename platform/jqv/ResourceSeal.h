#pragma once

#include <string>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace platform::jqv {

// The sealed-resources hash of a bundle: SHA-256 over every entry below the bundle except
// its main executable, in byte order of their relative paths, each as a kind letter ('f'
// file, 'l' symbolic link), the path, a NUL and the SHA-256 of the file's bytes or the
// link's target. Directories add their entries only; any other kind of file fails.
Result<Data> sealResources(const std::string& bundlePath, const std::string& executableName);

} // namespace platform::jqv
