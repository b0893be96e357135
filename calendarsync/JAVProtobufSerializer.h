#pragma once

#include "platform/kz/KZChange.h"

#include <cstdint>
#include <memory>

// Turns the four sync record models into envelope messages and back. Instances hold nothing;
// the packet counter is one per process, seeded at random on the first serialization.
class JAVProtobufSerializer : public platform::kz::KZChangeSerializer {
public:
    platform::Data dataFromChange(const platform::kz::KZChange& change) override;
    // Null when the bytes hold no record; the type is not used.
    std::shared_ptr<platform::kz::KZChange> changeFromData(const platform::Data& data,
                                                           platform::kz::KZChangeType type) override;
    platform::Data encodeKZChangeForBackwardCompatibility(const platform::kz::KZChange& change,
                                                          int64_t protocolVersion);
    std::shared_ptr<platform::kz::KZChange>
    decodeChangeData(const platform::Data& data, int64_t protocolVersion,
                     platform::kz::KZChangeType type) override;

    // Tests: the counter as if the last packet had this number.
    static void setPacketCounterForTesting(uint32_t value);
};
