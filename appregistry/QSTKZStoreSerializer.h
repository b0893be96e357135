#pragma once

#include "platform/kz/KZChange.h"

#include <memory>

namespace appregistry {

// Change objects to the envelope message's bytes and back. Deleted-object markers have no
// bytes: the platform carries them by identifier.
class QSTKZStoreSerializer : public platform::kz::KZChangeSerializer {
public:
    // Empty for anything but an application wrapper, workspace metadata or peek card.
    static platform::Data dataWithKZObject(const platform::kz::KZChange& object);
    static std::shared_ptr<platform::kz::KZChange> KZObjectWithData(const platform::Data& data);

    platform::Data dataFromChange(const platform::kz::KZChange& change) override;
    std::shared_ptr<platform::kz::KZChange> changeFromData(const platform::Data& data,
                                                           platform::kz::KZChangeType type) override;
    std::shared_ptr<platform::kz::KZChange> decodeChangeData(const platform::Data& data,
                                                             int64_t protocolVersion,
                                                             platform::kz::KZChangeType type) override;
};

} // namespace appregistry
