#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::tube {

inline constexpr const char* kTubeErrorDomain = "TubeErrorDomain";

enum class TubeErrorCode : int64_t {
    // The far end went away; a client connection may send again and reconnects.
    ConnectionInterrupted = 1,
    // Never usable again: cancelled, refused, no such service, or a server-side peer gone.
    ConnectionInvalid = 2,
    MalformedFrame = 3,   // the peer broke the wire form; its connection is closed
    EncodingFailed = 4,   // a value could not be put on the wire (too large, too deep, bad fd)
    InvalidArgument = 5,  // a call that does not match its interface, or a bad service name
    RemoteCallFailed = 6, // the far side could not run an exported-interface call
    ReplyDropped = 7,     // the far side's handler let go of its reply without answering
    NotEntitled = 8,      // the caller lacks the entitlement the endpoint asks for
};

inline constexpr const char* kConnectionInterruptedDescription = "Connection interrupted";
inline constexpr const char* kConnectionInvalidDescription = "Connection invalid";

inline Error tubeError(TubeErrorCode code, const std::string& description,
                       std::shared_ptr<const Error> underlying = nullptr) {
    return Error(kTubeErrorDomain, int64_t(code), {{kErrorDescriptionKey, description}},
                 std::move(underlying));
}

inline Error connectionInterruptedError(std::shared_ptr<const Error> why = nullptr) {
    return tubeError(TubeErrorCode::ConnectionInterrupted, kConnectionInterruptedDescription,
                     std::move(why));
}

inline Error connectionInvalidError(std::shared_ptr<const Error> why = nullptr) {
    return tubeError(TubeErrorCode::ConnectionInvalid, kConnectionInvalidDescription,
                     std::move(why));
}

inline bool isTubeError(const Error& e, TubeErrorCode code) {
    return e.domain() == kTubeErrorDomain && e.code() == int64_t(code);
}

} // namespace platform::tube
