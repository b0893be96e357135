#pragma once

#include "platform/tube/Connection.h"

// The validity flag each accepted connection carries: true from its acceptance, false from its
// end; absent reads as false.
namespace songvaultd {

inline constexpr const char* kSVConnectionValidKey = "sv_isValid";

inline bool sv_isValid(const platform::tube::Connection& connection) {
    const platform::Value value = connection.value(kSVConnectionValidKey);
    return value.isBool() && value.asBool();
}

inline void sv_setValid(platform::tube::Connection& connection, bool valid) {
    connection.setValue(kSVConnectionValidKey, valid);
}

} // namespace songvaultd
