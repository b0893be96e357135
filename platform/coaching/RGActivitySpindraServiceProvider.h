#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <optional>

// Answers the library's questions about the home screen, on a thread of the library's.
class RGActivitySpindraServiceProvider {
public:
    // Success, whether the wellness complication is on the current face, and the error.
    using ComplicationCompletion =
        std::function<void(bool success, bool active, std::optional<platform::Error> error)>;

    virtual ~RGActivitySpindraServiceProvider() = default;
    virtual void fetchWellnessComplicationOnCurrentClockFaceWithCompletion(
        ComplicationCompletion completion) = 0;
};
