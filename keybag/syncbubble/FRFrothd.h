#pragma once

#include <memory>

namespace platform::tube {
class Interface;
}

// What the sync-bubble daemon serves: the remote interface of its user-switch connections.
namespace lockvaultd {

// Asks the bubble's holder to end it; no arguments, no reply.
inline constexpr const char* kFRBubbleShouldPopSelector = "bubbleShouldPop";

std::shared_ptr<const platform::tube::Interface> FRFrothdInterface();

} // namespace lockvaultd
