#include "consent/sync/PRVDSyncChangeCoding.h"

#include "consent/PRVLog.h"
#include "consent/sync/PRVDSyncOverrideAccessAction.h"
#include "consent/sync/PRVDSyncUpdateAccessAction.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"

#include <typeinfo>

namespace grantd {

namespace archiver = platform::archiver;

static const archiver::JXClass kAllowedClasses[] = {
    archiver::jxClass<PRVDSyncUpdateAccessAction>(),
    archiver::jxClass<PRVDSyncOverrideAccessAction>(),
    archiver::kJXString,
    archiver::kJXNumber,
};

static std::shared_ptr<PRVDSyncAccessAction> actionOf(const archiver::ArchivedObject& object) {
    if (auto update = object.objectAs<PRVDSyncUpdateAccessAction>())
        return update;
    return object.objectAs<PRVDSyncOverrideAccessAction>();
}

platform::Data PRVDSyncChangeCoding::dataFromChange(const platform::kz::KZChange& change) {
    std::shared_ptr<const archiver::JXSecureCoding> coded;
    if (auto* update = dynamic_cast<const PRVDSyncUpdateAccessAction*>(&change))
        coded = std::make_shared<PRVDSyncUpdateAccessAction>(*update);
    else if (auto* override = dynamic_cast<const PRVDSyncOverrideAccessAction*>(&change))
        coded = std::make_shared<PRVDSyncOverrideAccessAction>(*override);
    if (!coded) {
        PRVSyncLog().error("dataFromChange: Failing to archive class %{public}@",
                           std::string(typeid(change).name()));
        return {};
    }
    auto data = archiver::JXKeyedArchiver::archivedDataWithRootObject(archiver::ArchivedObject(coded));
    if (!data) {
        PRVSyncLog().error("dataFromChange: Failing to archive class %{public}@",
                           std::string(coded->classForCoder()));
        return {};
    }
    return *data;
}

std::shared_ptr<platform::kz::KZChange>
PRVDSyncChangeCoding::changeFromData(const platform::Data& data, platform::kz::KZChangeType type) {
    auto root = archiver::JXKeyedUnarchiver::unarchivedObjectOfClasses(kAllowedClasses, data);
    auto action = root ? actionOf(*root) : nullptr;
    if (!action) {
        PRVSyncLog().error("changeFromData: Invalid class %{public}@",
                           root ? std::string("(not an access action)") : root.error().description());
        return nullptr;
    }
    action->setSyncChangeType(int32_t(type));
    return action;
}

} // namespace grantd
