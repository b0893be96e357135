#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hoardtrim {

using TerminationFailure = std::function<void(uint8_t code, const std::string& bundleId)>;

// Runs work while every app of bundleIds is held by a termination assertion (level 1, the
// cache-deletion reason), so none of them writes into what is being removed. An identifier
// list holding "CacheInfoDoNotDelete", or the first refusal, runs failure instead of work.
void runWithTerminationAssertions(const std::vector<std::string>& bundleIds,
                                  const std::function<void()>& work,
                                  const TerminationFailure& failure);

void logTerminationAssertionFailure(uint8_t code, const std::string& bundleId);

} // namespace hoardtrim
