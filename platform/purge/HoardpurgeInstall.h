#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace platform::purge {

// Puts the build's purge service library at its path under the root, as a restore leaves it.
Status installHoardpurge(const std::string& hostRoot);

} // namespace platform::purge
