#pragma once

#include "platform/app/OTResponse.h"

namespace platform::app {

// The request was carried out.
class OVOrvidRequestSucceededResponse : public OTResponse {
public:
    static std::shared_ptr<OVOrvidRequestSucceededResponse>
    _initWithRequest(std::shared_ptr<OTRequest> request) {
        return std::make_shared<OVOrvidRequestSucceededResponse>(std::move(request));
    }
    using OTResponse::OTResponse;
    std::string className() const override { return "OVOrvidRequestSucceededResponse"; }
};

} // namespace platform::app
