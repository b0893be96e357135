/*
 * Converts between RGBA images and complete .astc files. Encoding writes the 16-byte header and
 * lets astcenc fill in the blocks behind it; decoding checks that header and the exact file length
 * before it allocates pixels. Both directions share the size helpers and create a fresh
 * single-threaded context for each call.
 */
#include "platform/mediaservices/AstcEncoder.h"

#include <astcenc.h>
#include <memory>

namespace platform::mediaservices {

namespace {

using Context = std::unique_ptr<astcenc_context, void (*)(astcenc_context*)>;

// Returns an empty pointer when either astcenc step fails. Otherwise the unique_ptr frees the
// context on every exit path of the caller.
Context makeContext(unsigned flags) {
    astcenc_config config{};
    astcenc_context* context = nullptr;
    if (astcenc_config_init(ASTCENC_PRF_LDR, AstcEncoder::kBlock, AstcEncoder::kBlock, 1,
                            ASTCENC_PRE_FAST, flags, &config) != ASTCENC_SUCCESS ||
        astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        return Context(nullptr, astcenc_context_free);
    return Context(context, astcenc_context_free);
}

// Rounds partial blocks up, at 16 bytes per block: a 10 x 5 image needs 3 across and 2 down, so 6
// blocks or 96 bytes.
size_t blockBytes(uint32_t width, uint32_t height) {
    size_t across = (width + AstcEncoder::kBlock - 1) / AstcEncoder::kBlock;
    size_t down = (height + AstcEncoder::kBlock - 1) / AstcEncoder::kBlock;
    return across * down * 16;
}

// Stores the low 24 bits, least significant byte first: 300 becomes 0x2C, 0x01, 0x00. Larger
// values would lose their top byte, so encodeFile() rejects them.
void putSize(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
}

uint32_t getSize(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
}

const astcenc_swizzle kIdentity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};

} // namespace

// The image's rgba must hold width * height * 4 bytes, since astcenc is given just the pointer and
// the dimensions.
std::optional<std::vector<uint8_t>> AstcEncoder::encodeFile(const ArtworkImage& image) {
    if (image.width == 0 || image.height == 0 || image.width > 0xFFFFFF || image.height > 0xFFFFFF)
        return std::nullopt;
    Context context = makeContext(0);
    if (!context)
        return std::nullopt;
    std::vector<uint8_t> file(kHeaderSize + blockBytes(image.width, image.height));
    // Writes the magic low byte first: 0x13, 0xAB, 0xA1, 0x5C.
    for (int i = 0; i < 4; ++i)
        file[i] = uint8_t(kMagic >> (8 * i));
    file[4] = kBlock;
    file[5] = kBlock;
    file[6] = 1;
    putSize(&file[7], image.width);
    putSize(&file[10], image.height);
    // The depth is 1, as for any flat image.
    putSize(&file[13], 1);
    // astcenc takes a non-const pointer for input and output alike, but compression just reads
    // from it.
    void* slice = const_cast<uint8_t*>(image.rgba.data());
    astcenc_image input{image.width, image.height, 1, ASTCENC_TYPE_U8, &slice};
    if (astcenc_compress_image(context.get(), &input, &kIdentity, file.data() + kHeaderSize,
                               file.size() - kHeaderSize, 0) != ASTCENC_SUCCESS)
        return std::nullopt;
    return file;
}

std::optional<ArtworkImage> AstcEncoder::decodeFile(const std::vector<uint8_t>& file) {
    if (file.size() < kHeaderSize)
        return std::nullopt;
    uint32_t magic = uint32_t(file[0]) | uint32_t(file[1]) << 8 | uint32_t(file[2]) << 16 |
                     uint32_t(file[3]) << 24;
    ArtworkImage image{getSize(&file[7]), getSize(&file[10]), {}};
    // The exact length check also bounds the allocation below, as each 16-byte block present in
    // the file accounts for at most 64 bytes of pixels.
    if (magic != kMagic || file[4] != kBlock || file[5] != kBlock || file[6] != 1 ||
        image.width == 0 || image.height == 0 ||
        file.size() != kHeaderSize + blockBytes(image.width, image.height))
        return std::nullopt;
    // A decompress-only context skips the setup needed for compression and cannot be used to
    // encode.
    Context context = makeContext(ASTCENC_FLG_DECOMPRESS_ONLY);
    if (!context)
        return std::nullopt;
    image.rgba.resize(size_t(image.width) * image.height * 4);
    void* slice = image.rgba.data();
    astcenc_image output{image.width, image.height, 1, ASTCENC_TYPE_U8, &slice};
    if (astcenc_decompress_image(context.get(), file.data() + kHeaderSize,
                                 file.size() - kHeaderSize, &output, &kIdentity,
                                 0) != ASTCENC_SUCCESS)
        return std::nullopt;
    return image;
}

} // namespace platform::mediaservices
