#pragma once

#include "platform/kz/KZChange.h"

#include <memory>

namespace grantd {

// The sync controller's change encoding: update and override actions as keyed archives with
// the action as root, and back, accepting only those two classes and the values they hold.
class PRVDSyncChangeCoding {
public:
    // Empty for anything but an update or override action.
    static platform::Data dataFromChange(const platform::kz::KZChange& change);
    // None for bytes that are no such archive; the change type given is set on the action.
    static std::shared_ptr<platform::kz::KZChange> changeFromData(const platform::Data& data,
                                                                  platform::kz::KZChangeType type);
};

} // namespace grantd
