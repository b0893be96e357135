#pragma once

#include "platform/app/OTRequest.h"
#include "platform/app/OTResponse.h"

#include <functional>
#include <memory>

namespace platform::app {

// One voice-assistant request handed to an app, completed at most once with a response;
// a task never completed is simply never answered.
class OTTask {
public:
    using Completion = std::function<void(const std::shared_ptr<OTResponse>&)>;
    explicit OTTask(std::shared_ptr<OTRequest> request, Completion onComplete = {})
        : request_(std::move(request)), onComplete_(std::move(onComplete)) {}

    const std::shared_ptr<OTRequest>& request() const { return request_; }
    // The first completion counts; a later one changes nothing and says false.
    bool completeWithResponse(std::shared_ptr<OTResponse> response);
    bool isCompleted() const { return response_ != nullptr; }
    const std::shared_ptr<OTResponse>& response() const { return response_; }

private:
    std::shared_ptr<OTRequest> request_;
    Completion onComplete_;
    std::shared_ptr<OTResponse> response_;
};

} // namespace platform::app
