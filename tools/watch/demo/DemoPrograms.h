#pragma once

#include <string>
#include <string_view>

namespace watch::demo {

// Where the build put a program the scenario runs ("phone") or a file it signs with
// ("platform-signing.key"); empty for a name it does not know. The table is generated from the
// build's targets (tools/watch/CMakeLists.txt), so a program that moves needs no change here.
std::string builtFile(std::string_view name);

} // namespace watch::demo
