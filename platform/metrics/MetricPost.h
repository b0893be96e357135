#pragma once

#include "platform/protobuf/PBCodable.h"

#include <cstdint>
#include <string>
#include <vector>

// The diagnostics metric facility. Nothing on the device reads metrics, so a post is kept as
// one file of the encoded message under <root>/private/var/db/metrics/, named
// "<identifier>-<n>.pb" with n counting the identifier's posts from 1.
namespace platform::metrics {

inline constexpr const char* kMetricsDirectory = "/private/var/db/metrics";

// The host paths of the identifier's posts, in the order they were made.
std::vector<std::string> postedMetricFiles(uint32_t identifier);

} // namespace platform::metrics

// Writes the message's bytes as the identifier's next post. False when it cannot be stored.
bool ZXQPostMetric(uint32_t identifier, const platform::protobuf::PBCodable& message);
// The same for a message encoded by hand.
bool ZXQPostMetric(uint32_t identifier, const platform::Data& bytes);
