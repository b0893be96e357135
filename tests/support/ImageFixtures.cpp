/*
 * Generates image files with libvips, cairo and lcms: regular ones, and broken or misnamed ones
 * derived from them. The constructor fixes the paths first and then writes the files in order,
 * since the truncated JPEG is cut from the misnamed one. The static writers can also be called
 * alone, because those that use vips start it themselves.
 */
#include "tests/support/ImageFixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fstream>
#include <lcms2.h>
#include <stdexcept>
#include <vips/vips8>

namespace testsupport {
namespace {

using vips::VImage;

void startVips() {
    // The static's initialiser runs once, even with several threads calling; if it throws, the
    // next call tries again.
    static bool started = [] {
        if (VIPS_INIT("image-fixtures") != 0)
            throw std::runtime_error("vips did not start");
        return true;
    }();
    (void)started;
}

// Gradients with noise: enough detail that quality changes the encoded size.
VImage texture(int width, int height, int bands) {
    // Band 0 of this image holds each pixel's x and band 1 its y, which makes the gradients plain
    // arithmetic.
    VImage xy = VImage::xyz(width, height);
    VImage x = xy[0], y = xy[1];
    VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 20.0));
    std::vector<VImage> channels = {x * (255.0 / width) + noise, y * (255.0 / height) + noise,
                                    (x + y) * (127.0 / (width + height)) + 64 + noise,
                                    x * 0 + 128 + y * (127.0 / height)};
    // Three bands drop the last channel, which serves as alpha when four are asked for.
    channels.resize(size_t(bands));
    // Noise can push a value below 0 or above 255; the cast clips it instead of wrapping.
    return VImage::bandjoin(channels).cast(VIPS_FORMAT_UCHAR);
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Stream errors stick, so a failed open is caught here too.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writePdf(const std::string& path) {
    // Sizes are in points and y grows downwards, so the rectangle (y 50 to 350) lies above the
    // circle (y 450 to 750).
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    cairo_rectangle(cr, 50, 50, 495, 300);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.9, 0.3, 0.1);
    cairo_arc(cr, 297, 600, 150, 0, 6.2832);
    cairo_fill(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Destroying the surface finishes the PDF, so the file is complete only after this.
    cairo_surface_destroy(surface);
}

} // namespace

std::string ImageFixtures::wideGamutProfile() {
    // Primaries well outside sRGB's, D65 white, gamma 2.2.
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile holds its own copy of the curve, which all three channels share.
    cmsFreeToneCurve(gamma);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", kWideGamutProfileName);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    // Without a buffer the call only reports the size needed; the second call fills the string.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

void ImageFixtures::writeJpeg(const std::string& path, int width, int height, int orientation) {
    startVips();
    // Vips may share an image between its operation cache and other users, so metadata is set on a
    // private copy.
    VImage image = texture(width, height, 3).copy();
    image.set(VIPS_META_ORIENTATION, orientation);
    image.jpegsave(path.c_str(), VImage::option()->set("Q", 90));
}

void ImageFixtures::writeHeic(const std::string& path, int width, int height) {
    startVips();
    texture(width, height, 3)
        .heifsave(path.c_str(),
                  VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
}

ImageFixtures::ImageFixtures(const std::string& directory)
    : orientedJpeg_(directory + "/oriented.jpg"), pngWithAlpha_(directory + "/alpha.png"),
      heic_(directory + "/photo.heic"), pdf_(directory + "/page.pdf"),
      truncatedJpeg_(directory + "/truncated.jpg"), emptyFile_(directory + "/empty.jpg"),
      jpegNamedPng_(directory + "/misnamed.png") {
    startVips();
    std::string profile = wideGamutProfile();
    VImage oriented = texture(4000, 3000, 3).copy();
    oriented.set(VIPS_META_ORIENTATION, 6);
    vips_image_set_blob_copy(oriented.get_image(), VIPS_META_ICC_NAME, profile.data(),
                             profile.size());
    oriented.jpegsave(orientedJpeg_.c_str(), VImage::option()->set("Q", 90));
    texture(300, 200, 4).pngsave(pngWithAlpha_.c_str());
    writeHeic(heic_, 640, 480);
    writePdf(pdf_);
    // The writer is chosen by the call, not the extension, so JPEG data ends up under a .png name.
    writeJpeg(jpegNamedPng_, 640, 480, 1);
    std::string whole = readBytes(jpegNamedPng_);
    // Multiplying before dividing keeps the fraction: 1000 bytes become 600.
    writeBytes(truncatedJpeg_, whole.substr(0, whole.size() * 3 / 5));
    writeBytes(emptyFile_, "");
}

} // namespace testsupport
