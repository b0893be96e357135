#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <map>
#include <string>

namespace hopd {

// One paired phone.
struct HOPPairing {
    std::string pairingID; // a UUID string
    std::string name;
    std::string bluetoothID; // a UUID string
    platform::Dictionary properties;
    // The SHA-256 of the phone's certificate, pinned at the pairing ceremony. A record whose
    // fingerprint is missing or garbled is kept, but no phone is served as it until it pairs
    // again.
    std::string fingerprint;
};

// The paired phones and the active one, kept in a property list under the device root so
// they survive reboots. The file is replaced whole (written aside, then renamed), so a write
// cut short leaves the previous one.
class HOPPairingStore {
public:
    struct Contents {
        std::map<std::string, HOPPairing> pairings;
        std::string active; // empty: none
    };

    static Contents load();
    static platform::Status save(const Contents& contents);
    // The pairing's own directory (a host path), made when missing.
    static platform::Result<std::string> storeDirectory(const std::string& pairingID);
};

} // namespace hopd
