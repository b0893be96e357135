#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <optional>

namespace platform::tube {

// An error as it crosses a connection: {"domain": string, "code": int64, "userInfo":
// dictionary, "underlying": the same form, when there is one}.
Value errorToValue(const Error& error);
// None when the value has not that form; null reads as none too.
std::optional<Error> errorFromValue(const Value& value);

} // namespace platform::tube
