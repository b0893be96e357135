#pragma once

#include "songlibrary/Daemon/recovery/SVDDatabaseIntegrityFault.h"

namespace songvaultd {

inline constexpr const char* kSVDUnknownIntegrityFaultDomain = "SVDUnknownIntegrityFault";

// A reported problem nobody knows how to repair; its recovery always fails.
class SVDUnknownIntegrityFault final : public SVDDatabaseIntegrityFault {
public:
    explicit SVDUnknownIntegrityFault(std::string faultString);

    const std::string& faultString() const { return faultString_; }
    bool attemptRecoveryUsingHandle(sqlite3* handle, platform::Error* error) const override;
    // "<SVDUnknownIntegrityFault 0x… "line">".
    std::string description() const override;

private:
    const std::string faultString_;
};

} // namespace songvaultd
