#pragma once

#include "platform/foundation/Value.h"
#include "platform/kz/KZConstants.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::kz {

// One object a session carries.
class KZChange {
public:
    virtual ~KZChange() = default;
    virtual std::string syncId() const { return objectIdentifier(); }
    virtual std::string objectIdentifier() const = 0;
    virtual int64_t sequencer() const { return 0; }
    virtual KZChangeType changeType() const = 0;
};

// Turns changes into bytes and back; a session's serializer is the caller's.
class KZChangeSerializer {
public:
    virtual ~KZChangeSerializer() = default;
    // Empty bytes for a deletion that carries only its identifier.
    virtual Data dataFromChange(const KZChange& change) = 0;
    virtual std::shared_ptr<KZChange> changeFromData(const Data& data, KZChangeType type) = 0;
    // decodeChangeData:fromProtocolVersion:ofType: by default the current decoding.
    virtual std::shared_ptr<KZChange> decodeChangeData(const Data& data, int64_t protocolVersion,
                                                       KZChangeType type) {
        (void)protocolVersion;
        return changeFromData(data, type);
    }
};

} // namespace platform::kz
