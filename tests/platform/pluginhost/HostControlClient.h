#pragma once

#include "platform/foundation/Value.h"
#include "tests/support/Device.h"

#include <string>

namespace pluginhosttest {

// A call on a host's control service by a signed test client (tubectl re-signed with the
// platform key), entitled to control the host or not; `replyValues` is how many values the
// endpoint answers.
struct ControlReply {
    int exitCode = -1;
    platform::Array values; // the reply's values, in order
    std::string out;        // as printed
    std::string err;
};

enum class Caller { Entitled, NotEntitled };

ControlReply callHost(testsupport::Device& device, const std::string& service,
                      const std::string& selector, const platform::Array& arguments,
                      size_t replyValues = 1, Caller caller = Caller::Entitled);

// The error in a reply value, "domain code description", or empty when it holds none.
std::string errorIn(const platform::Value& value);

} // namespace pluginhosttest
