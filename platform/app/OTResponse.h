#pragma once

#include "platform/app/OTRequest.h"

#include <memory>
#include <string>

namespace platform::app {

// An app's answer to a voice-assistant request.
class OTResponse {
public:
    explicit OTResponse(std::shared_ptr<OTRequest> request) : request_(std::move(request)) {}
    virtual ~OTResponse() = default;
    virtual std::string className() const = 0;
    const std::shared_ptr<OTRequest>& request() const { return request_; }

private:
    std::shared_ptr<OTRequest> request_;
};

} // namespace platform::app
