/*
 * Walks the load commands of an image held in memory and answers the version word of the first
 * matching command. Every offset is checked against the buffer before it is read, and each failure
 * logs one line and yields 0.
 */
#include "platform/loader/Loader.h"

#include "platform/log/SystemLog.h"

#include <syslog.h>

namespace {

constexpr uint32_t kMagic32 = 0xFEEDFACE;
constexpr uint32_t kMagic64 = 0xFEEDFACF;
constexpr uint32_t kMagic32Swapped = 0xCEFAEDFE;
constexpr uint32_t kMagic64Swapped = 0xCFFAEDFE;
constexpr uint32_t kVersionCommands[] = {0x24, 0x25, 0x2F, 0x30};
constexpr size_t kVersionCommandSize = 16;

struct Reader {
    std::span<const uint8_t> bytes;
    bool swapped = false;

    // Builds the word from single bytes, lowest first, so the result does not depend on the host's
    // byte order or on alignment.
    uint32_t word(size_t at) const {
        uint32_t v = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                     uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
        return swapped ? __builtin_bswap32(v) : v;
    }
};

bool isVersionCommand(uint32_t command) {
    for (uint32_t c : kVersionCommands)
        if (c == command)
            return true;
    return false;
}

uint32_t malformed(const char* what) {
    platform::log::syslogLine(LOG_ERR, std::string("dyld: ") + what);
    return 0;
}

} // namespace

uint32_t dyld_get_sdk_version(std::span<const uint8_t> headerAndCommands) {
    Reader r{headerAndCommands};
    // 28 bytes cover the words at 0, 16 and 20 that are read below.
    if (headerAndCommands.size() < 28)
        return malformed("image too small for its header");
    uint32_t magic = r.word(0);
    // The first read is unswapped: bytes FE ED FA CF give 0xCFFAEDFE, which turns swapping on, and
    // the second read then gives 0xFEEDFACF.
    r.swapped = magic == kMagic32Swapped || magic == kMagic64Swapped;
    magic = r.word(0);
    if (magic != kMagic32 && magic != kMagic64)
        return malformed("not an image");
    size_t header = magic == kMagic64 ? 32 : 28;
    if (headerAndCommands.size() < header)
        return malformed("image too small for its header");
    // Added in 64 bits, so a huge command size cannot wrap past the check.
    uint64_t end = header + uint64_t(r.word(20));
    if (end > headerAndCommands.size())
        return malformed("load commands beyond the image");
    uint32_t count = r.word(16);
    uint64_t at = header;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 8 > end)
            return malformed("load command truncated");
        uint32_t command = r.word(at), size = r.word(at + 4);
        // A size under 8 could stall the walk, as 0 would never advance it.
        if (size < 8 || at + size > end)
            return malformed("load command broken");
        if (isVersionCommand(command))
            return size < kVersionCommandSize ? malformed("version command truncated")
                                              : r.word(at + 12);
        at += size;
    }
    return 0;
}
