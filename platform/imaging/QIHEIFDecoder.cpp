/*
 * Decodes the primary image of an in-memory HEIF file into a packed RGB vips image. The libheif
 * objects sit in owners that release them on return or throw, and libheif's error results are
 * turned into vips::VError. Size is bounded twice before the pixels are decoded: by libheif's own
 * limit and by a check of the primary image's declared dimensions.
 */
#include "platform/imaging/QIHEIFDecoder.h"

#include "platform/imaging/GXImageDecoder.h"
#include "platform/imaging/GXImageKeys.h"

#include <algorithm>
#include <cmath>
#include <libheif/heif.h>
#include <memory>

namespace platform::imaging {
namespace {

// libheif fills `p` through its address; the destructor releases it even when a later check
// throws.
template <class T, void (*Free)(T*)> struct Owned {
    T* p = nullptr;
    ~Owned() {
        if (p)
            Free(const_cast<T*>(p));
    }
};
void freeHandle(heif_image_handle* h) {
    heif_image_handle_release(h);
}
void freeImage(heif_image* i) {
    heif_image_release(i);
}

void check(const heif_error& e) {
    if (e.code != heif_error_Ok)
        throw vips::VError(std::string("HEIF: ") + (e.message ? e.message : "error"));
}

} // namespace

vips::VImage QIHEIFDecoder::decode(const std::string& bytes) {
    GXImageDecoder::start();
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                   heif_context_free);
    // libheif's own bound on both sides, before it allocates anything for an image.
    heif_context_set_maximum_image_size_limit(context.get(),
                                              int(std::sqrt(double(kGXImageMaximumPixelCount))));
    // The context keeps pointing into `bytes`, which must stay unchanged until the context is
    // freed at the end of decode.
    check(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(),
                                                     nullptr));
    Owned<heif_image_handle, freeHandle> handle;
    check(heif_context_get_primary_image_handle(context.get(), &handle.p));
    GXImageDecoder::checkLimits(heif_image_handle_get_width(handle.p),
                                heif_image_handle_get_height(handle.p));
    Owned<heif_image, freeImage> image;
    check(heif_decode_image(handle.p, &image.p, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                            nullptr));
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.p, heif_channel_interleaved, &stride);
    int width = heif_image_get_width(image.p, heif_channel_interleaved);
    int height = heif_image_get_height(image.p, heif_channel_interleaved);
    // A stride under three bytes per pixel would make the row copy run into the next row or past
    // the plane.
    if (!plane || width < 1 || height < 1 || stride < width * 3)
        throw vips::VError("HEIF: no pixels");
    uint8_t* pixels = nullptr;
    vips::VImage out = GXImageDecoder::newRGBImage(width, height, &pixels);
    // Copied row by row because libheif may pad: at width 100 and stride 320, 300 bytes are taken
    // and 20 skipped.
    for (int y = 0; y < height; ++y)
        std::copy_n(plane + size_t(y) * stride, size_t(width) * 3, pixels + size_t(y) * width * 3);
    return out;
}

} // namespace platform::imaging
