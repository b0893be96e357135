#include "platform/imaging/GXImageDecoder.h"

#include "platform/imaging/GXImageKeys.h"
#include "platform/workspace/RNTypeRegistry.h"

#include <mutex>

namespace platform::imaging {

using namespace platform::workspace;
using vips::VImage;

namespace {

// A loader's metadata blocks may point into its decoder's memory, which goes when a
// sequential read ends; copies of our own outlive the pipeline.
VImage withOwnMetadata(VImage image) {
    image = image.copy();
    for (const char* field :
         {VIPS_META_EXIF_NAME, VIPS_META_XMP_NAME, VIPS_META_ICC_NAME, VIPS_META_IPTC_NAME}) {
        if (image.get_typeof(field) == 0)
            continue;
        size_t length = 0;
        const void* data = image.get_blob(field, &length);
        std::string copy(static_cast<const char*>(data), length);
        vips_image_set_blob_copy(image.get_image(), field, copy.data(), copy.size());
    }
    return image;
}

} // namespace

void GXImageDecoder::start() {
    static std::once_flag once;
    std::call_once(once, [] {
        VIPS_INIT("velbin-imaging");
        // Every request decodes its own file once; a cache would only hold memory.
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        // A damaged file is answered with a status; vips's own warnings would only fill stderr.
        g_log_set_handler(
            "VIPS", G_LOG_LEVEL_WARNING, [](const char*, GLogLevelFlags, const char*, void*) {},
            nullptr);
    });
}

void GXImageDecoder::checkLimits(int width, int height) {
    if (width < 1 || height < 1 || int64_t(width) * height > kGXImageMaximumPixelCount)
        throw LimitExceeded();
}

VImage GXImageDecoder::newRGBImage(int width, int height, uint8_t** pixels) {
    checkLimits(width, height);
    VipsImage* image = vips_image_new_memory();
    vips_image_init_fields(image, width, height, 3, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                           VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
    if (vips_image_write_prepare(image) != 0) {
        g_object_unref(image);
        throw vips::VError();
    }
    *pixels = VIPS_IMAGE_ADDR(image, 0, 0);
    return VImage(image);
}

VImage GXImageDecoder::open(const std::shared_ptr<const std::string>& bytes,
                            const std::string& type, const Request& request) {
    start();
    VipsBlob* blob = vips_blob_new(nullptr, bytes->data(), bytes->size());
    auto options = [&] {
        auto* o = VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
        if (request.sequential)
            o->set("access", VIPS_ACCESS_SEQUENTIAL);
        return o;
    };
    VImage image;
    try {
        if (type == kRNTypeJPEG)
            image = VImage::jpegload_buffer(blob, options()->set("shrink", request.shrink));
        else if (type == kRNTypePNG)
            image = VImage::pngload_buffer(blob, options());
        else if (type == kRNTypeTIFF)
            image = VImage::tiffload_buffer(blob, options());
        else if (type == kRNTypeHEIC || type == kRNTypeHEIF)
            image = VImage::heifload_buffer(blob, options());
        else if (type == kRNTypePDF)
            image = VImage::pdfload_buffer(blob, options()->set("dpi", request.dpi));
        else
            throw vips::VError("no decoder for " + type);
    } catch (...) {
        vips_area_unref(VIPS_AREA(blob));
        throw;
    }
    vips_area_unref(VIPS_AREA(blob));
    checkLimits(image.width() * request.shrink, image.height() * request.shrink);
    return withOwnMetadata(image);
}

} // namespace platform::imaging

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// The codecs are not built with the sanitizer: vips decodes on worker threads of its own and
// hands the pixels over through glib, which the sanitizer cannot see.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libvips.so\n"
           "race:libvips-cpp.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libheif.so\n"
           "race:libde265.so\n"
           "race:libx265.so\n"
           "race:libjpeg.so\n"
           "race:liblcms2.so\n"
           "race:libexiv2.so\n"
           "race:libpoppler.so\n"
           "race:libpoppler-glib.so\n"
           "race:libcairo.so\n"
           "race:libpng16.so\n"
           "race:libz.so\n"
           "race:libtiff.so\n"
           "race:libexif.so\n"
           "race:libwebp.so\n"
           "race:libspng.so\n"
           "race:libgif.so\n"
           "race:libturbojpeg.so\n"
           "race:libpixman-1.so\n"
           "race:libfreetype.so\n"
           "race:libfontconfig.so\n"
           "race:liborc-0.4.so\n";
}
#endif
#endif
