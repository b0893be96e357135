/*
 * Holds the fixed table of protected services and answers look-ups by name or by position. The
 * table is a compile-time constant, so there is nothing to set up or lock, and the pointers and
 * references handed out stay valid for the life of the process. A row names just the attributes
 * that differ from the struct's defaults: a row without a minimum SDK leaves the choice to its
 * reader, as usage_description_for_client does with its own default.
 */
#include "consent/PRVServiceTable.h"

#include <array>

namespace grantd {

using A = PRVServiceAttributes;

// In the order the table is built; designated fields keep the declaration order of the struct.
static constexpr std::array<A, 24> kServices{{
    {.service = "kPRVServiceAddressBook", .purposeKey = "JXContactsUsageDescription",
     .sandboxExtension = true},
    {.service = "kPRVServiceCalendar", .purposeKey = "JXCalendarsUsageDescription"},
    {.service = "kPRVServiceReminders", .purposeKey = "JXRemindersUsageDescription"},
    {.service = "kPRVServiceTwitter", .revocable = true, .disableAlert = true},
    {.service = "kPRVServiceFacebook", .revocable = true, .disableAlert = true},
    {.service = "kPRVServiceSinaWeibo", .revocable = true, .disableAlert = true},
    {.service = "kPRVServiceSeabright", .revocable = true, .disableAlert = true,
     .defaultAllow = true},
    {.service = "kPRVServiceEverwhere", .revocable = true, .disableAlert = true,
     .defaultAllow = true},
    {.service = "kPRVServiceTencentWeibo", .revocable = true, .disableAlert = true},
    {.service = "kPRVServicePassalong", .revocable = true, .disableAlert = true},
    {.service = "kPRVServicePhotos", .purposeKey = "JXPhotoLibraryUsageDescription",
     .sandboxExtension = true},
    {.service = "kPRVServicePhotosAdd", .purposeKey = "JXPhotoLibraryAddUsageDescription",
     .secondaryPurposeKey = "JXPhotoLibraryUsageDescription", .minimumSdkVersion = 0xB0000,
     .sandboxExtension = true},
    {.service = "kPRVServiceBluetoothPeripheral",
     .purposeKey = "JXBluetoothPeripheralUsageDescription"},
    {.service = "kPRVServiceMicrophone", .purposeKey = "JXMicrophoneUsageDescription",
     .sandboxOperationForDelegation = "device-microphone"},
    {.service = "kPRVServiceCamera", .purposeKey = "JXCameraUsageDescription",
     .sandboxOperationForDelegation = "device-camera"},
    {.service = "kPRVServiceMotion", .purposeKey = "JXMotionUsageDescription",
     .disallowedOnPlatform = "ventaroos-ephemeral-user"},
    {.service = "kPRVServiceKeyboardNetwork", .sandboxExtension = true, .disableAlert = true},
    {.service = "kPRVServiceAspenrow", .purposeKey = "JXHestraUsageDescription"},
    {.service = "kPRVServiceSongvault", .purposeKey = "JXVelbinMusicUsageDescription",
     .sandboxExtension = true},
    {.service = "kPRVServiceSpeechRecognition",
     .purposeKey = "JXSpeechRecognitionUsageDescription", .alertInfoString = true},
    {.service = "kPRVServiceQuenby", .revocable = true, .disableAlert = true},
    {.service = "kPRVServiceOrvid", .purposeKey = "JXOrvidUsageDescription",
     .alertInfoString = true},
    {.service = "kPRVServiceCalls", .purposeKey = "JXVoIPUsageDescription"},
    {.service = "kPRVServiceVisagekey", .purposeKey = "JXVisagekeyUsageDescription",
     .minimumSdkVersion = 0xB0000, .allowedForPlatformBinaries = true},
}};

// Scans the rows in order and returns the address of the match inside the table, so the caller
// must not free it. The wildcard kPRVServiceAll has no row and gives null, so code that accepts it
// has to handle it before asking here.
const PRVServiceAttributes* service_attributes_for_name(std::string_view name) {
    for (const auto& row : kServices) {
        if (row.service == name)
            return &row;
    }
    return nullptr;
}

// The array's declared size, 24. It has to change together with the rows: too large a number would
// add blank rows whose empty name matches an empty look-up.
std::size_t PRVServiceCount() { return kServices.size(); }

// Valid indexes run from 0 to PRVServiceCount() - 1. Beyond that, at() throws std::out_of_range,
// so 24 throws.
const PRVServiceAttributes& PRVServiceAt(std::size_t index) { return kServices.at(index); }

} // namespace grantd
