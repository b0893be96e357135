#pragma once

#include "platform/foundation/JXException.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// A failure of the SQLite layer: a name, a reason and, for connection failures, the
// connection's error dictionary ("SQLErrString", "SQLErrMessage", "SQLErrCode").
class ZULSQException : public platform::JXException {
public:
    ZULSQException(std::string name, std::string reason,
                   std::optional<platform::Dictionary> userInfo = std::nullopt);

    const std::optional<platform::Dictionary>& userInfo() const { return userInfo_; }

private:
    std::optional<platform::Dictionary> userInfo_;
};
