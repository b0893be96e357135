#pragma once

#include <cstdint>

// What a client of the photo derivative service shares with it: the service's name, the
// entitlement it asks of every caller, the option keys (each string equals its constant's
// name) and the error domain with its codes.
namespace stillforge {

inline constexpr const char* kSkyshotServiceName = "com.velbin.SkyshotDerivativeGenerator";
inline constexpr const char* kSkyshotClientEntitlement =
    "com.velbin.private.skyshotservices.client";

inline constexpr const char* SkyshotServicesOptionExportPresetKey =
    "SkyshotServicesOptionExportPresetKey";
inline constexpr const char* SkyshotServicesOptionOutputFileTypeKey =
    "SkyshotServicesOptionOutputFileTypeKey";
inline constexpr const char* SkyshotServicesOptionOriginatingSignatureKey =
    "SkyshotServicesOptionOriginatingSignatureKey";
inline constexpr const char* SkyshotServicesOptionRenderOriginatingSignatureKey =
    "SkyshotServicesOptionRenderOriginatingSignatureKey";
inline constexpr const char* SkyshotServicesOptionStirshotPairingIdentifierKey =
    "SkyshotServicesOptionStirshotPairingIdentifierKey";
inline constexpr const char* SkyshotServicesOptionIsPassthroughConversionKey =
    "SkyshotServicesOptionIsPassthroughConversionKey";
inline constexpr const char* SkyshotServicesOptionTargetFileSizeKey =
    "SkyshotServicesOptionTargetFileSizeKey";
inline constexpr const char* SkyshotServicesOptionMaximumPixelCountKey =
    "SkyshotServicesOptionMaximumPixelCountKey";
inline constexpr const char* SkyshotServicesOptionColorOutputKey =
    "SkyshotServicesOptionColorOutputKey";
inline constexpr const char* SkyshotServicesOptionBakeInOrientationKey =
    "SkyshotServicesOptionBakeInOrientationKey";

inline constexpr const char* SkyshotServicesErrorDomain = "SkyshotServicesErrorDomain";

// No error carries 3.
enum SkyshotServicesErrorCode : int64_t {
    SkyshotServicesErrorInputMissing = 0,
    SkyshotServicesErrorInputUnreadable = 1,
    SkyshotServicesErrorImageWriteFailed = 2,
    SkyshotServicesErrorPosterFrameFailed = 4,
    SkyshotServicesErrorPresetIncompatible = 5,
    SkyshotServicesErrorExportFailed = 6,
    SkyshotServicesErrorExportCancelled = 7,
    SkyshotServicesErrorAnimatedImageFailed = 8,
    SkyshotServicesErrorAnimatedImageCancelled = 9,
};

// Colour output values.
enum SkyshotColorOutput : int64_t {
    SkyshotColorOutputKeep = 0,
    SkyshotColorOutputOptimizeForSharing = 1,
    SkyshotColorOutputSRGB = 2,
};

} // namespace stillforge
