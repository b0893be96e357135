#pragma once

#include "platform/tube/Caller.h"
#include "platform/tube/OnceReply.h"
#include "platform/tube/ValueCoding.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What the keybag service hands an operation once the caller's entitlement is checked and
// its secrets are read.
namespace lockvaultd {

// A secret read from the caller's file handle into the call's secret page; a null pointer
// and length 0 when the caller sent none. Valid until the operation has answered.
struct LVSecret {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

struct LVEnvironment;

// Who called, and the daemon's collaborators the operation works with: the service sets
// them, a test calling an operation itself sets its own.
struct LVCaller : platform::tube::Caller {
    const LVEnvironment* environment = nullptr;

    // Stops the process when the operation was called without its environment.
    const LVEnvironment& env() const {
        if (!environment) {
            std::fputs("lockvaultd: an operation ran without its environment\n", stderr);
            std::abort();
        }
        return *environment;
    }
};

// The error slot of a reply: none for 0, else the POSIX code.
inline platform::tube::MaybeError lv_error(int code) {
    if (code == 0)
        return std::nullopt;
    return platform::Error(platform::kPOSIXErrorDomain, code);
}

// The replies the operations answer with, by their values before the error.
using LVErrorReply = platform::tube::OnceReply<platform::tube::MaybeError>;
using LVIntReply = platform::tube::OnceReply<int64_t, platform::tube::MaybeError>;
using LVDataReply =
    platform::tube::OnceReply<std::optional<platform::Data>, platform::tube::MaybeError>;
using LVDictReply =
    platform::tube::OnceReply<std::optional<platform::Dictionary>, platform::tube::MaybeError>;
using LVListReply =
    platform::tube::OnceReply<std::optional<platform::Array>, platform::tube::MaybeError>;

} // namespace lockvaultd
