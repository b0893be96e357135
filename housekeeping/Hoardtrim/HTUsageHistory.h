#pragma once

#include "platform/foundation/Date.h"
#include "platform/usagehistory/TNSession.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hoardtrim {

// The apps' uses between two dates, from the usage-history service; none when a step fails.
std::optional<std::vector<platform::usagehistory::TNOccurrence>>
bundleUsageHistory(platform::Date start, platform::Date end);
// The last use of each app within the last 28 days.
std::map<std::string, platform::Date> lastUsedDatesByBundleId();

} // namespace hoardtrim
