#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Polls pred in short steps until it holds (true) or `timeout` of real time has passed
// (false). For conditions another process brings about; never a stand-in for a fixed sleep.
bool waitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(10),
               std::chrono::milliseconds step = std::chrono::milliseconds(5));

} // namespace testsupport
