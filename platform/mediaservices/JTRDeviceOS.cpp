/*
 * Answers whether this is an internal install, through a device information lookup, and names a
 * fixed media log directory.
 */
#include "platform/mediaservices/JTRDeviceOS.h"

#include "platform/devinfo/DeviceInformation.h"

bool JTRDeviceOSIsInternalInstall() {
    return QDGetBoolAnswer("InternalBuild");
}

// Returns the path without creating the directory or checking that it exists.
std::string JTRMediaLoggingDirectory() {
    return "/private/var/mobile/Library/Logs/Songvault";
}
