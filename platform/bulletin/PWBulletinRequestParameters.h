#pragma once

#include <cstdint>

namespace platform::bulletin {

inline constexpr uint64_t kPWPublisherDestinationAlerts = 0x2;

// What the host asks a provider for: the destinations (bits) it publishes to now.
class PWBulletinRequestParameters {
public:
    explicit PWBulletinRequestParameters(uint64_t publisherDestination = 0)
        : publisherDestination_(publisherDestination) {}

    uint64_t publisherDestination() const { return publisherDestination_; }

private:
    uint64_t publisherDestination_;
};

} // namespace platform::bulletin
