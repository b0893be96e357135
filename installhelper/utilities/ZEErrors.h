#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/log/Format.h"

// The installer error domain, its detail keys and its builders: every error the install
// helper makes itself comes from _CreateError or _CreateAndLogError.
inline constexpr const char* ZEInstallerErrorDomain = "ZEInstallerErrorDomain";
inline constexpr const char* ZEFunctionNameErrorKey = "FunctionName";
inline constexpr const char* ZESourceFileLineErrorKey = "SourceFileLine";
inline constexpr const char* ZEPathArgumentErrorKey = "PathArgument";
inline constexpr const char* ZELibJQVErrorNumberKey = "LibJQVErrorNumber";

namespace installhelper {

// The old symbolic name of a failure, which callers put in the details they pass.
inline constexpr const char* kZELegacyErrorStringKey = "LegacyErrorString";

// Codes of ZEInstallerErrorDomain; each call site picks its code and description.
enum ZEInstallerErrorCode : int64_t {
    kZEErrorPackageInspectionFailed = 3,
    kZEErrorGeneric = 4,
    kZEErrorDeviceOSVersionTooLow = 9,
    kZEErrorDeviceFamilyNotSupported = 10,
    kZEErrorMissingBundleExecutable = 11,
    kZEErrorMissingBundleIdentifier = 12,
    kZEErrorApplicationVerificationFailed = 13,
    kZEErrorIncorrectArchitecture = 15,
    kZEErrorApplicationMoveFailed = 20,
    kZEErrorContainerFailed = 21,
    kZEErrorContainerNotMadeLive = 22,
    kZEErrorStoreDataCaptureFailed = 24,
    kZEErrorSafeHarborUnsupportedType = 25,
    kZEErrorNoBundleContainer = 26,
    kZEErrorSafeHarborDestination = 31,
    kZEErrorSafeHarborExists = 32,
    kZEErrorMissingBundleVersion = 33,
    kZEErrorInfoPlistLoadFailed = 35,
    kZEErrorNoBundleWithExtension = 36,
    kZEErrorAppexBundleIDNotPrefixed = 37,
    kZEErrorAppexBundleIllegalTUBEServiceDict = 38,
    kZEErrorAppexBundleMissingJXExtensionDict = 39,
    kZEErrorIllegalBundleShortVersionString = 40,
    kZEErrorAppexBundleIllegalPackageTypeValue = 41,
    kZEErrorAppexBundleMissingClassOrStoryboard = 42,
    kZEErrorAppexBundleIllegalExtensionContextClass = 43,
    kZEErrorAppexBundleIllegalExtensionContextHostClass = 44,
    kZEErrorAppexBundleMissingExtensionPointIdentifierString = 45,
    kZEErrorAppexBundleIllegalExtensionPointIdentifierString = 46,
    kZEErrorAppexBundleIllegalExtensionAttributesDict = 47,
    kZEErrorAppexBundleIllegalExtensionPointNameString = 48,
    kZEErrorAppexBundleIllegalExtensionPointVersionString = 49,
    kZEErrorIllegalTUBEServiceRunLoopType = 50,
    kZEErrorIllegalTUBEServiceServiceType = 51,
    kZEErrorMissingBundleNameString = 52,
    kZEErrorMissingBundleDisplayNameString = 53,
    kZEErrorBundleDiscoveryFailed = 54,
    kZEErrorAppexBundleUnknownExtensionPointIdentifier = 59,
    kZEErrorMultipleFileProviderAppexBundles = 62,
    kZEErrorMalformedRequiredCapabilities = 66,
    kZEErrorCapabilitiesMismatch = 67,
    kZEErrorAppexBundleIllegalExtensionViewControllerHostClass = 68,
    kZEErrorInvalidBundleIdentifier = 69,
    kZEErrorInvalidSymlink = 70,
    kZEErrorFrameworkMissingExecutable = 71,
    kZEErrorInvalidStubExecutable = 72,
    kZEErrorInvalidXOStructure = 73,
    kZEErrorMismatchedBundleIDSigningIdentifier = 77,
    kZEErrorBundleIDConflictWithOtherIdentifier = 81,
    kZEErrorMultipleDialkitAppexBundles = 82,
    kZEErrorSnapshotDestinationExists = 84,
    kZEErrorNoWatchAppBundle = 85,
    kZEErrorDeviceNotSupportedByThinning = 86,
    kZEErrorInvalidSupportedDevices = 87,
    kZEErrorAppexBundleIDSuffixContainsPeriod = 89,
    kZEErrorMultipleDialkitOneApps = 90,
    kZEErrorMultipleDialkitTwoApps = 91,
    kZEErrorInvalidDialkitApp = 92,
    kZEErrorDialkitAppExtensionAttributesInvalidAppBundleID = 93,
    kZEErrorDialkitAppInvalidInfoPlistKey = 98,
    kZEErrorDialkitAppIllegalInfoPlistKey = 99,
    kZEErrorStageWithoutPath = 104,
    kZEErrorStagingDirectoryFailed = 105,
    kZEErrorStagedItemMoveOrOwnFailed = 107,
    kZEErrorRunAsUserFailed = 108,
    kZEErrorServiceMigrationFailed = 109,
    kZEErrorCodeSigningInfoStoreFailed = 110,
    kZEErrorIntentsAppexMissingIntentsSupported = 114,
    kZEErrorIntentsAppexIntentsRestrictedFormat = 115,
    kZEErrorIntentsAppexIntentsRestrictedNotSubset = 116,
    kZEErrorIntentsAppexIntentsSupportedDuplicated = 117,
    kZEErrorDialkitAppExtensionInDisallowedLocation = 118,
    kZEErrorMultipleMessagePayloadProviderExtensionsFound = 121,
    kZEErrorMessagesStubAppMissingAppExtension = 122,
    kZEErrorNonAllowedAppexTypeFoundInMessagesStubApp = 123,
    kZEErrorCantrelMetadataCaptureFailed = 124,
    kZEErrorDetachedSignatureLoadFailed = 129,
    kZEErrorBundleMetadataReadFailed = 130,
};

// Details holding only a legacy failure name.
platform::Dictionary ZELegacyDetails(const char* legacyErrorString);

// Builds an error of domain and code: the details (copied) with the formatted description
// when a format is given, the underlying error when given, and the function name and line,
// which replace any the details hold. Nothing is logged.
platform::Error _CreateErrorV(const char* function, int32_t line, const std::string& domain,
                              int64_t code, const platform::Error* underlying,
                              const platform::Dictionary* details, const char* format,
                              std::span<const platform::log::FormatArg> args);

// The same, then a level-3 line under the function name: "<line>: <description>", followed
// by the underlying error's domain, code and description when there is one.
platform::Error _CreateAndLogErrorV(const char* function, int32_t line, const std::string& domain,
                                    int64_t code, const platform::Error* underlying,
                                    const platform::Dictionary* details, const char* format,
                                    std::span<const platform::log::FormatArg> args);

} // namespace installhelper

template <class... Args>
platform::Error _CreateError(const char* function, int32_t line, const std::string& domain,
                             int64_t code, const platform::Error* underlying,
                             const platform::Dictionary* details, const char* format,
                             const Args&... args) {
    return installhelper::_CreateErrorV(function, line, domain, code, underlying, details, format,
                                        platform::log::makeFormatArgs(args...));
}

template <class... Args>
platform::Error _CreateAndLogError(const char* function, int32_t line, const std::string& domain,
                                   int64_t code, const platform::Error* underlying,
                                   const platform::Dictionary* details, const char* format,
                                   const Args&... args) {
    return installhelper::_CreateAndLogErrorV(function, line, domain, code, underlying, details,
                                              format, platform::log::makeFormatArgs(args...));
}

using installhelper::_CreateAndLogErrorV;
using installhelper::_CreateErrorV;
