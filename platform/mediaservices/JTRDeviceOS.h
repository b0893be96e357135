#pragma once

#include <string>

// What the media services tell about the device's system.

// True on an internal build of the system (the device information's "InternalBuild").
bool JTRDeviceOSIsInternalInstall();

// The device path of the media frameworks' log folder.
std::string JTRMediaLoggingDirectory();
