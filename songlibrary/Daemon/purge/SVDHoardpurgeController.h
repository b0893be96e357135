#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>

namespace platform::medialib {
class SV3Tunestack;
}

namespace songvaultd {

// Answers the purge service for the daemon: what the device shared library can drop (the
// library decides what, by urgency) and the caches of libraries browsed over Hearthcast.
// Registers itself when made, for the life of the process; without the purge service's
// library it registers nothing and is never asked.
class SVDHoardpurgeController : public std::enable_shared_from_this<SVDHoardpurgeController> {
public:
    using LibraryPtr = std::shared_ptr<platform::medialib::SV3Tunestack>;

    static std::shared_ptr<SVDHoardpurgeController> initWithLibrary(LibraryPtr library);

    const LibraryPtr& library() const { return library_; }
    // The purge service's 1…4 are the library's 0…3; anything else is 0.
    static int hoardpurgeUrgencyToTunestackUrgency(int64_t urgency);

    platform::Dictionary handlePurgeableRequestWithUrgency(int64_t urgency,
                                                           const platform::Dictionary& info);
    platform::Dictionary handlePurgeRequestWithUrgency(int64_t urgency,
                                                       const platform::Dictionary& info);
    void handleHoardpurgeNotification(const platform::Dictionary& info);
    // Every cache folder there is, measured.
    uint64_t hearthcastCachesStorageSize() const;
    // Removes every cache nobody holds a file open in; the bytes that left the disk.
    uint64_t clearHearthcastCaches() const;
    // Whether the purge service took the registration.
    bool isRegistered() const { return registered_; }

private:
    explicit SVDHoardpurgeController(LibraryPtr library);
    void registerHoardpurgeHandler();
    platform::Dictionary replyFor(const platform::Dictionary& info, uint64_t amount) const;

    const LibraryPtr library_;
    bool registered_ = false;
};

} // namespace songvaultd
