#pragma once

#include "platform/app/JXBundle.h"

#include <string>

// The bundle of the activity bulletins: the folder "RGRingfeedBundle" beside the loaded module
// (its string tables), looked up once. Every localized string of the bundle comes from it.
extern "C" const platform::app::JXBundle* RGRingfeedBundle();

// Width of one bar of the activity graph a progress bulletin draws.
extern "C" const float kGraphBucketSizeInSeconds;

namespace ringfeed {

// The string for key in the bundle's table; `value` when the table has none.
std::string RGLocalizedString(const std::string& key, const std::string& value,
                              const std::string& table = "Localizable");

} // namespace ringfeed
