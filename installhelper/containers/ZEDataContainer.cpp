/*
 * Finds which container class and identifier belong to a bundle, and keeps a data container's
 * protection class in its info values. The class is cached in the object, where 0 means not loaded
 * yet, so reads go to the container until a nonzero value has been seen or saved.
 */
#include "installhelper/containers/ZEDataContainer.h"

#include "installhelper/bundles/ZEExecutableBundle.h"

namespace installhelper {

static constexpr int32_t kDefaultProtectionClass = 3;

uint64_t ZEDataContainer::_dataContainerClassOf(ZEExecutableBundle& bundle, std::string* identifier,
                                               platform::Error* error) {
    const uint64_t contentClass = bundle.dataContainerContentClass();
    // Zero is the only failure signal, and *identifier is left untouched in that case.
    if (contentClass == 0) {
        platform::setError(error, _CreateAndLogError("+[ZEDataContainer dataContainerForExecutableBundle:createIfNeeded:temporary:created:error:]",
                                                     __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric, nullptr,
                                                     nullptr, "Can't get data container for bundle %@",
                                                     bundle.description()));
        return 0;
    }
    *identifier = bundle.identifier().value_or("");
    return contentClass;
}

int32_t ZEDataContainer::contentProtectionClass() {
    if (contentProtectionClass_ != 0)
        return contentProtectionClass_;
    auto value = container()->infoValueForKey(kZEContentProtectionClassKey, nullptr);
    // The default is not cached, so a class stored later is still picked up by the next call.
    if (!value || !value->isInteger())
        return kDefaultProtectionClass;
    contentProtectionClass_ = int32_t(value->asInt());
    return contentProtectionClass_;
}

void ZEDataContainer::setContentProtectionClass(int32_t protectionClass) {
    platform::Value value(int64_t{protectionClass});
    platform::Error failure;
    if (container()->setInfoValue(&value, kZEContentProtectionClassKey, &failure)) {
        // Set only after the save succeeds; on failure the getter keeps answering with the earlier
        // class.
        contentProtectionClass_ = protectionClass;
        return;
    }
    ZELog(kZELogLevelError, "-[ZEDataContainer setContentProtectionClass:]",
          "Failed to save content protection class value on data container %@ : %@", description(), failure);
}

} // namespace installhelper
