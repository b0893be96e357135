#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>

// Whether some image of the XO file at path can run on this device; installer error 4 when
// the file cannot be read, 15 "IncorrectArchitecture" when no image fits.
bool ZEXOFileMatchesMyArchitecture(const char* path, platform::Error* error);

// The same with the device's answer given: whether it runs a CPU type and subtype.
using ZEXOCPUTypeCheck = std::function<bool(int32_t cputype, int32_t cpusubtype)>;
bool ZEXOFileMatchesArchitecture(const char* path, const ZEXOCPUTypeCheck& supported,
                                 platform::Error* error);

// The kernel's grade of a CPU type and subtype is above 0.
bool _isCPUTypeSupported(int32_t cputype, int32_t cpusubtype);
