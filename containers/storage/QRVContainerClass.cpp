#include "containers/storage/QRVContainerClass.h"

namespace crated {

static constexpr const char* kClassPaths[] = {
    "Undefined",
    "Bundle/Application",
    "Data/Application",
    "Bundle/AddonKitPlugin",
    "Data/AddonKitPlugin",
    "Bundle/VPNPlugin",
    "Data/VPNPlugin",
    "Shared/AppGroup",
    "Bundle/Framework",
    "Data/TUBEService",
    "Data/InternalDaemon",
    "Data/TempDir",
    "Data/System",
    "Shared/SystemGroup",
    "MAX",
};

static constexpr uint32_t kBundleClassMask = 0x95;
static constexpr uint32_t kPerUserClassMask = 0x3B5;

const char* QRVClassPath(QRVContainerContentClass containerClass) {
    if (containerClass >= sizeof kClassPaths / sizeof kClassPaths[0])
        return nullptr;
    return kClassPaths[containerClass];
}

bool QRVIsValidContainerClass(QRVContainerContentClass containerClass) {
    return containerClass >= 1 && containerClass <= 13;
}

bool QRVIsBundleClass(QRVContainerContentClass containerClass) {
    if (containerClass < 1 || containerClass > 8)
        return false;
    return (kBundleClassMask >> (containerClass - 1)) & 1;
}

bool QRVIsSystemClass(QRVContainerContentClass containerClass) {
    return containerClass == kQRVContainerClassDataSystem ||
           containerClass == kQRVContainerClassSystemGroup;
}

bool QRVIsPerUserClass(QRVContainerContentClass containerClass) {
    if (containerClass < 2 || containerClass > 11)
        return false;
    return (kPerUserClassMask >> (containerClass - 2)) & 1;
}

bool QRVIsGroupClass(QRVContainerContentClass containerClass) {
    return containerClass == kQRVContainerClassAppGroup ||
           containerClass == kQRVContainerClassSystemGroup;
}

bool userIdValidForClass(QRVContainerContentClass containerClass, uint32_t userId) {
    if (QRVIsBundleClass(containerClass))
        return userId == kQRVInstallerUserId;
    if (QRVIsSystemClass(containerClass))
        return userId == kQRVSystemContainerUserId;
    return QRVIsPerUserClass(containerClass);
}

} // namespace crated
