#pragma once

#include "housekeeping/Hoardtrim/HTRegistry.h"
#include "platform/foundation/Value.h"

namespace hoardtrim {

// One app's sizes: its bundle, its cache and tmp directories (bytes and files) and the rest of
// its data container; a size is left out when its container does not exist.
platform::Dictionary appContainerStatistics(const HTBundleRecord& record);

// The apps among the ten largest by any of the four sizes (above 0), by bundle identifier.
platform::Dictionary analyticsReport(HTRegistry& registry);

} // namespace hoardtrim
