#pragma once

#include "platform/kz/KZChange.h"

namespace platform::kz {

// A deletion known only by its sync identifier.
class KZDeletedObject : public KZChange {
public:
    explicit KZDeletedObject(std::string syncId) : syncId_(std::move(syncId)) {}
    std::string syncId() const override { return syncId_; }
    std::string objectIdentifier() const override { return syncId_; }
    KZChangeType changeType() const override { return KZChangeType::Delete; }

private:
    std::string syncId_;
};

} // namespace platform::kz
