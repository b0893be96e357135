#pragma once

#include <cstdint>

// Container classes: which directory a container lives under and who may own it.
namespace crated {

using QRVContainerContentClass = uint64_t;

enum : QRVContainerContentClass {
    kQRVContainerClassUndefined = 0,
    kQRVContainerClassBundleApplication = 1,
    kQRVContainerClassDataApplication = 2,
    kQRVContainerClassBundleAddonKitPlugin = 3,
    kQRVContainerClassDataAddonKitPlugin = 4,
    kQRVContainerClassBundleVPNPlugin = 5,
    kQRVContainerClassDataVPNPlugin = 6,
    kQRVContainerClassAppGroup = 7,
    kQRVContainerClassBundleFramework = 8,
    kQRVContainerClassDataTUBEService = 9,
    kQRVContainerClassDataInternalDaemon = 10,
    kQRVContainerClassDataTempDir = 11,
    kQRVContainerClassDataSystem = 12,
    kQRVContainerClassSystemGroup = 13,
    kQRVContainerClassMax = 14,
};

// The installation daemon's user: owns every bundle container and their class roots.
inline constexpr uint32_t kQRVInstallerUserId = 33;
// CONTAINER_SYSTEM_UID: system containers are recorded and looked up under it.
inline constexpr uint32_t kQRVSystemContainerUserId = 499;
// From this user id up, a user has its own staging directory.
inline constexpr uint32_t kQRVFirstPerUserStagingUserId = 501;

// The class path of classes 0 to 14 ("Bundle/Application" ...); null above.
const char* QRVClassPath(QRVContainerContentClass containerClass);

// 1 to 13.
bool QRVIsValidContainerClass(QRVContainerContentClass containerClass);
// {1, 3, 5, 8}: bit (class - 1) of 0x95.
bool QRVIsBundleClass(QRVContainerContentClass containerClass);
// {12, 13}.
bool QRVIsSystemClass(QRVContainerContentClass containerClass);
// {2, 4, 6, 7, 9, 10, 11}: bit (class - 2) of 0x3B5.
bool QRVIsPerUserClass(QRVContainerContentClass containerClass);
// App groups (7) and system groups (13).
bool QRVIsGroupClass(QRVContainerContentClass containerClass);

// Bundle classes belong to user 33 only, system classes to 499 only, per-user classes to
// anyone; nothing else is valid.
bool userIdValidForClass(QRVContainerContentClass containerClass, uint32_t userId);

} // namespace crated
