#pragma once

#include "platform/app/OTRequest.h"

namespace platform::app {

// "Show me my activity": which view (1: a summary of a data type) and which data type.
class OTShowActivityRequest : public OTRequest {
public:
    OTShowActivityRequest(int view, int dataType) : view_(view), dataType_(dataType) {}
    std::string className() const override { return "OTShowActivityRequest"; }
    int view() const { return view_; }
    int dataType() const { return dataType_; }

private:
    int view_;
    int dataType_;
};

} // namespace platform::app
