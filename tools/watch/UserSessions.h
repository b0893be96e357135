#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

namespace watch {

// The keybag daemon's answers about the user sessions of the booted watch (it must run; the
// watch tool is signed with the session-list entitlement).
class UserSessions {
public:
    // An operation's reply split into its values and its trailing error (code 0 when none).
    struct Reply {
        platform::Array values;
        int64_t code = 0;
    };

    // Asks for the session list and the session in front, on the process's device root.
    static platform::Result<UserSessions> ask();

    const Reply& list() const { return list_; }
    const Reply& foreground() const { return foreground_; }

    // The reply as it came: the error code, then the values as a property list.
    static std::string rawText(const Reply& reply);
    // "22 (EINVAL, Invalid argument)": the number, its name and what it means.
    static std::string errorText(int64_t code);

private:
    Reply list_;
    Reply foreground_;
};

} // namespace watch
