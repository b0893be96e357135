#pragma once

// How a test's phone opens a transfer stream to wareferryd: asked again while the daemon still
// starts (hopd refuses a service nobody listens on yet), with a new link when hopd dropped it.
#include "tools/phone/PhoneAppTransfer.h"
#include "tools/phone/PhoneLink.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace frytest {

// `reconnect` replaces the phone's link and answers whether it could.
inline platform::Result<phone::PhoneAppTransfer> openTransfer(const std::function<phone::PhoneLink&()>& link,
                                                              const std::string& pairingID,
                                                              const std::function<bool()>& reconnect,
                                                              int attempts = 20) {
    platform::Result<phone::PhoneAppTransfer> last = platform::Error::posix(ETIMEDOUT);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        last = phone::PhoneAppTransfer::open(link(), pairingID, std::chrono::seconds(1));
        if (last.ok())
            return last;
        // The link can be dropped while a pairing tool's own link is still being let go.
        if (last.error().code() == EPIPE && !reconnect())
            break;
    }
    return last;
}

} // namespace frytest
