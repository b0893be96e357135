/*
 * Stands for a reported line that has no repair: it keeps the text for the log and refuses
 * recovery, which makes the recovery operation stop at it.
 */
#include "songlibrary/Daemon/recovery/SVDUnknownIntegrityFault.h"

#include <cstdio>

namespace songvaultd {

SVDUnknownIntegrityFault::SVDUnknownIntegrityFault(std::string faultString)
    : faultString_(std::move(faultString)) {}

bool SVDUnknownIntegrityFault::attemptRecoveryUsingHandle(sqlite3*, platform::Error* error) const {
    // The handle goes unused, so the database isn't touched; the error is optional and carries a
    // fixed text, while the reported line itself is in description().
    if (error)
        *error = platform::Error::withDescription(kSVDUnknownIntegrityFaultDomain, -1,
                                                  "unhandleable integrity fault");
    return false;
}

std::string SVDUnknownIntegrityFault::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<SVDUnknownIntegrityFault ") + address + " \"" + faultString_ + "\">";
}

} // namespace songvaultd
