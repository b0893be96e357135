/*
 * Reads an image file into memory, picks a decoder from its signature and produces tightly packed
 * RGBA pixels. PNG goes through libpng's simplified API, while JPEG goes through libjpeg with its
 * fatal errors turned into a jump back to the decoder. Both decoders check the pixel count before
 * allocating the output.
 */
#include "platform/mediaservices/ArtworkImage.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <limits>
#include <png.h>

namespace platform::mediaservices {

namespace {

// Artwork larger than this is refused rather than allocated.
constexpr uint64_t kMaxPixels = uint64_t(8192) * 8192;

// An unopenable file gives none, but an empty one gives an empty vector, which decodeFile()
// rejects by size.
std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::optional<ArtworkImage> decodePng(const std::vector<uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    // Asking for RGBA before the final read makes libpng convert other PNG layouts, so
    // PNG_IMAGE_SIZE comes to width * height * 4.
    image.format = PNG_FORMAT_RGBA;
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if (image.width == 0 || image.height == 0 ||
        uint64_t(image.width) * image.height > kMaxPixels) {
        png_image_free(&image);
        return std::nullopt;
    }
    ArtworkImage out{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

// manager must stay the first member, because jpegFail() casts the jpeg_error_mgr pointer back to
// this struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, so this jumps to the setjmp in decodeJpegInto().
void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// No C++ object with a destructor lives across the jump.
bool decodeJpegInto(const std::vector<uint8_t>& bytes, ArtworkImage& out) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.emit_message = jpegQuiet;
    // Reached a second time, with a nonzero result, when any libjpeg call below fails.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Has to be set after the header is read, which picks a default, and before decompression
    // starts.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    if (info.output_width == 0 || uint64_t(info.output_width) * info.output_height > kMaxPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    out.width = info.output_width;
    out.height = info.output_height;
    out.rgba.resize(size_t(out.width) * out.height * 4);
    while (info.output_scanline < info.output_height) {
        // libjpeg advances output_scanline itself; at width 100, row 2 starts at byte 800.
        JSAMPROW row = out.rgba.data() + size_t(info.output_scanline) * out.width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

std::optional<ArtworkImage> ArtworkImage::decodeFile(const std::string& path) {
    auto bytes = readFile(path);
    // The signature tests below index up to b[3].
    if (!bytes || bytes->size() < 4)
        return std::nullopt;
    const auto& b = *bytes;
    if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
        return decodePng(b);
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        ArtworkImage image;
        if (decodeJpegInto(b, image))
            return image;
    }
    return std::nullopt;
}

} // namespace platform::mediaservices
