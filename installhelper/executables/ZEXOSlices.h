#pragma once

// The XO slice walker: every slice's header and load commands, each offset and size checked
// against the file before it is read. Messages go to the system log.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

inline constexpr uint32_t kZEXOFatMagic = 0xCAFEBABE;
inline constexpr uint32_t kZEXOFatMagicSwapped = 0xBEBAFECA;
inline constexpr uint32_t kZEXOMagic32 = 0xFEEDFACE;
inline constexpr uint32_t kZEXOMagic64 = 0xFEEDFACF;
inline constexpr uint32_t kZEXOMagic32Swapped = 0xCEFAEDFE;
inline constexpr uint32_t kZEXOMagic64Swapped = 0xCFFAEDFE;
inline constexpr uint32_t kZEXOMaxFatArchs = 1024;
inline constexpr uint64_t kZEXOFatHeaderSize = 8;
inline constexpr uint64_t kZEXOFatArchSize = 20;
inline constexpr uint64_t kZEXOHeaderSize32 = 28;
inline constexpr uint64_t kZEXOHeaderSize64 = 32;
inline constexpr uint64_t kZEXOMaxHeaderAndCommands = 2147483647;

// A fat architecture entry in host order.
struct ZEXOFatArch {
    int32_t cputype = 0;
    int32_t cpusubtype = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t align = 0;
};

// One slice: its entry (none for a thin file) and its header and load commands as stored.
// Returns true to go on to the next slice.
using ZEXOSliceCallback =
    std::function<bool(const ZEXOFatArch* arch, std::span<const uint8_t> headerAndCommands)>;

bool ZEXOIterateSlicesAtPath(const char* path, const ZEXOSliceCallback& callback);
bool ZEXOIterateSlicesInFile(int fd, const char* path, const ZEXOSliceCallback& callback);
std::optional<platform::Data> ZEXOCopyHeaderAndCommands(int fd, uint64_t offset,
                                                        uint64_t fileSize);
uint32_t ZEXOMaxSDKVersionAtPath(const char* path);

// Little-endian word at a position of a buffer; the header fields as a reader sees them.
uint32_t ZEXOReadWord(std::span<const uint8_t> bytes, size_t at);
