#pragma once

// The option keys and values of the registry's install and uninstall calls, and the keys of
// the records it keeps. The values are the registry's own; callers use the names.
#include <cstdint>

namespace platform::workspace {

// Bundle types of enumerateBundlesOfType:block:.
inline constexpr int64_t kRNBundleTypeAll = 0;
inline constexpr int64_t kRNBundleTypeInstalledApplications = 1;
inline constexpr int64_t kRNBundleTypePlaceholders = 3;
// The plug-ins of installed apps, and installed VPN plug-ins (which type 1 leaves out).
inline constexpr int64_t kRNBundleTypePlugIns = 5;
inline constexpr int64_t kRNBundleTypeVPNPlugins = 6;

// Install states of a placeholder's progress.
inline constexpr int64_t kRNInstallStateExtracting = 1;
inline constexpr int64_t kRNInstallStateFailed = 4;
inline constexpr int64_t kRNInstallStateArchiveComplete = 5;

inline constexpr const char* RNPackageTypeKey = "PackageType";
inline constexpr const char* RNPackageTypePlaceholder = "Placeholder";
inline constexpr const char* RNPackageTypeCustomer = "Customer";
inline constexpr const char* RNInstallTypeKey = "InstallType";
inline constexpr const char* kBQBundleIdentifierKey = "BQBundleIdentifier";
inline constexpr const char* kRNAllowInstallLocalProvisionedKey = "AllowInstallLocalProvisioned";
inline constexpr const char* kRNIsUserInitiatedKey = "IsUserInitiated";
inline constexpr const char* kRNUninstallPlaceholdersOnlyKey = "UninstallPlaceholdersOnly";
inline constexpr const char* RNUninstallUserDataOnly = "UninstallUserDataOnly";
// The device and inode of the folder the caller made and handed over by path: the install
// refuses a staged item that is not that folder, swapped in by whoever owns a folder above it.
inline constexpr const char* kRNStagedItemIdentityKey = "StagedItemIdentity";
inline constexpr const char* kRNStagedItemDeviceKey = "Device";
inline constexpr const char* kRNStagedItemInodeKey = "Inode";

inline constexpr const char* RNUserApplicationType = "User";
inline constexpr const char* RNInternalApplicationType = "Internal";
inline constexpr const char* RNSystemApplicationType = "System";
// The bundle type of a VPN plug-in's record.
inline constexpr const char* RNVPNPluginBundleType = "VPNPlugin";

// Info.plist keys the proxies read: the background modes, and whether the app is a magazine
// whose downloaded issues the purge may take file by file.
inline constexpr const char* kWUBackgroundModesKey = "WUBackgroundModes";
inline constexpr const char* kWUKioskshelfAppKey = "WUKioskshelfApp";

// Progress dictionaries of an install.
inline constexpr const char* kRNPercentCompleteKey = "PercentComplete";
inline constexpr const char* kRNErrorKey = "Error";
inline constexpr const char* kRNErrorDetailKey = "ErrorDetail";
inline constexpr const char* kRNErrorDescriptionKey = "ErrorDescription";

// Record keys: the proxy property of the same name.
namespace record {
inline constexpr const char* bundleIdentifier = "bundleIdentifier";
inline constexpr const char* applicationIdentifier = "applicationIdentifier";
inline constexpr const char* sequenceNumber = "sequenceNumber";
inline constexpr const char* bundleVersion = "bundleVersion";
inline constexpr const char* shortVersionString = "shortVersionString";
inline constexpr const char* bundleURL = "bundleURL";
inline constexpr const char* bundleType = "bundleType";
inline constexpr const char* applicationType = "applicationType";
inline constexpr const char* isPlaceholder = "isPlaceholder";
inline constexpr const char* isInstalled = "isInstalled";
inline constexpr const char* isDeletable = "isDeletable";
inline constexpr const char* hasParallelPlaceholder = "hasParallelPlaceholder";
inline constexpr const char* profileValidated = "profileValidated";
inline constexpr const char* isBetaApp = "isBetaApp";
inline constexpr const char* appState = "appState";
inline constexpr const char* isValid = "isValid";
inline constexpr const char* isRestricted = "isRestricted";
inline constexpr const char* isRemovedSystemApp = "isRemovedSystemApp";
inline constexpr const char* isDialkitApp = "isDialkitApp";
inline constexpr const char* dialkitVersion = "dialkitVersion";
inline constexpr const char* companionApplicationIdentifier = "companionApplicationIdentifier";
inline constexpr const char* counterpartIdentifiers = "counterpartIdentifiers";
inline constexpr const char* vendorName = "vendorName";
inline constexpr const char* itemName = "itemName";
inline constexpr const char* appTags = "appTags";
inline constexpr const char* localizedName = "localizedName";
inline constexpr const char* entitlements = "entitlements";
inline constexpr const char* infoDictionary = "infoDictionary";
inline constexpr const char* dataContainerURL = "dataContainerURL";
inline constexpr const char* groupContainerURLs = "groupContainerURLs";
inline constexpr const char* addonkitPlugins = "addonkitPlugins";
inline constexpr const char* pluginIdentifier = "pluginIdentifier";
inline constexpr const char* protocol = "protocol";
inline constexpr const char* documentTypes = "documentTypes";
inline constexpr const char* diskUsage = "diskUsage";
// The bundle container (the bundle's parent folder when not recorded), whether the bundle
// runs in a data container of its own (when not recorded: whether it has one), and the bytes
// of the bundle (static; "diskUsage" when not recorded) and of its data (dynamic).
inline constexpr const char* bundleContainerURL = "bundleContainerURL";
inline constexpr const char* isContainerized = "isContainerized";
inline constexpr const char* staticDiskUsage = "staticDiskUsage";
inline constexpr const char* dynamicDiskUsage = "dynamicDiskUsage";
// The registry's own bookkeeping, not proxy properties.
inline constexpr const char* bundleContainerUUID = "bundleContainerUUID";
inline constexpr const char* dataContainerUUID = "dataContainerUUID";
inline constexpr const char* dataContainerClass = "dataContainerClass";
} // namespace record

} // namespace platform::workspace
