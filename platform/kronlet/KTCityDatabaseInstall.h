#pragma once

#include "platform/foundation/Result.h"

#include <string>

namespace platform::kronlet {

// Writes the watch's city database under a device root, as a restore leaves it.
Status installCityDatabase(const std::string& hostRoot);

} // namespace platform::kronlet
