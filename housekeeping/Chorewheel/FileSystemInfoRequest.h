#pragma once

#include "platform/fs/FileSystemStatistics.h"

#include <cstdint>
#include <string>

namespace chorewheel {

// The one statistics request buffer the collection shares (the worker alone uses it).
platform::fs::FileSystemStatisticsRequest& fsInfoRequest();

// The file system's statistics of the data volume for `selector` into fsInfoRequest(): 0, or
// the error number of the failed call (EINTR when a signal broke it).
int get_fs_info(uint32_t selector);

// The data volume, beneath the device root.
std::string dataVolumePath();

} // namespace chorewheel
