#pragma once

#include "consent/sync/PRVDSyncAccessAction.h"

#include <memory>

namespace grantd {

// An override of one service, set or cleared by the change type.
class PRVDSyncOverrideAccessAction final : public PRVDSyncAccessAction {
public:
    static constexpr const char* kClassName = "PRVDSyncOverrideAccessAction";

    using PRVDSyncAccessAction::PRVDSyncAccessAction;
    static std::shared_ptr<PRVDSyncOverrideAccessAction>
    initWithCoder(platform::archiver::JXKeyedUnarchiver& coder);

    std::string_view classForCoder() const override { return kClassName; }
};

} // namespace grantd
