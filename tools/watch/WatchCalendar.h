#pragma once

#include <string>

namespace watch {

// The stores, calendars and events of the watch's calendar database, times in UTC.
int calendar(const std::string& root);

} // namespace watch
