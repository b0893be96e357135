#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <optional>
#include <string>

namespace stillforge {

// How a video request answers: the URL written, and the error. Callable from any thread,
// once.
using SkyshotVideoReply =
    std::function<void(std::optional<std::string>, std::optional<platform::Error>)>;

} // namespace stillforge
