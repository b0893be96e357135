/*
 * Names an image's format from its leading bytes, returning an empty string when nothing matches.
 * Fixed signatures are tried first, then the brands of an "ftyp" box, with lengths checked before
 * bytes are read.
 */
#include "platform/imaging/GXImageFormat.h"

#include "platform/workspace/RNTypeRegistry.h"

#include <cstring>
#include <string_view>

namespace platform::imaging {
namespace {

using namespace platform::workspace;

bool startsWith(const uint8_t* bytes, size_t length, std::string_view magic) {
    return length >= magic.size() && std::memcmp(bytes, magic.data(), magic.size()) == 0;
}

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// HEIF files open with an "ftyp" box: a major brand and compatible brands. The coded brand
// decides: HEVC is HEIC, AVC is AVCI, a bare image brand is plain HEIF.
std::string heifTypeOf(const uint8_t* bytes, size_t length) {
    if (length < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0)
        return "";
    size_t boxSize = bigEndian32(bytes);
    // A size too small for the box or larger than the buffer is replaced by the buffer's length,
    // which keeps the brand scan in bounds.
    if (boxSize < 16 || boxSize > length)
        boxSize = length;
    bool heic = false, avci = false, heif = false;
    auto note = [&](std::string_view brand) {
        heic |= brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" ||
                brand == "hevc" || brand == "hevx";
        avci |= brand == "avci";
        heif |= brand == "mif1" || brand == "msf1";
    };
    note(std::string_view(reinterpret_cast<const char*>(bytes + 8), 4));
    // Bytes 12 to 15 hold the minor version, so a box of 24 bytes has compatible brands at 16 and
    // 20.
    for (size_t at = 16; at + 4 <= boxSize; at += 4)
        note(std::string_view(reinterpret_cast<const char*>(bytes + at), 4));
    if (heic)
        return kRNTypeHEIC;
    if (avci)
        return kRNTypeAVCI;
    return heif ? kRNTypeHEIF : "";
}

} // namespace

std::string GXImageFormat::identify(const uint8_t* bytes, size_t length) {
    if (startsWith(bytes, length, "\xFF\xD8\xFF"))
        return kRNTypeJPEG;
    if (startsWith(bytes, length, "\x89PNG\r\n\x1A\n"))
        return kRNTypePNG;
    if (startsWith(bytes, length, "%PDF-"))
        return kRNTypePDF;
    // The lengths are explicit because these signatures contain a zero byte, where a plain literal
    // would end: "MM\0*" would shrink to "MM".
    if (startsWith(bytes, length, std::string_view("II*\0", 4)) ||
        startsWith(bytes, length, std::string_view("MM\0*", 4)))
        return kRNTypeTIFF;
    return heifTypeOf(bytes, length);
}

} // namespace platform::imaging
