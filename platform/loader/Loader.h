#pragma once

#include <cstdint>
#include <span>

// The platform loader's query of an XO image's recorded SDK version, over the image's header
// and load commands as stored (either byte order).

// The SDK version (the fourth 32-bit word) of the first minimum-OS-version load command
// (0x24, 0x25, 0x2F or 0x30, 16 bytes); 0 when there is none or the commands are malformed.
uint32_t dyld_get_sdk_version(std::span<const uint8_t> headerAndCommands);
