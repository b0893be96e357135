#include "platform/app/OTTask.h"

namespace platform::app {

bool OTTask::completeWithResponse(std::shared_ptr<OTResponse> response) {
    if (response_ || !response)
        return false;
    response_ = std::move(response);
    if (onComplete_)
        onComplete_(response_);
    return true;
}

} // namespace platform::app
