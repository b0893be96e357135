#pragma once

#include "platform/foundation/Value.h"

#include <string>

namespace platform::bulletin {

// The wearer's action on a bulletin, with the context the bulletin was published with.
class PWBulletinResponse {
public:
    PWBulletinResponse(std::string actionID, Dictionary context)
        : actionID_(std::move(actionID)), context_(std::move(context)) {}

    const std::string& actionID() const { return actionID_; }
    const Dictionary& context() const { return context_; }

private:
    std::string actionID_;
    Dictionary context_;
};

} // namespace platform::bulletin
