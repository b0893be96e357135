/*
 * Holds packed RGB pixels, reads their luma and compresses them with TurboJPEG.
 */
#include "platform/media/MVImage.h"

#include "platform/media/MVFormatInput.h"

#include <algorithm>
#include <turbojpeg.h>

namespace platform::media {

MVImage::MVImage(int width, int height, std::vector<uint8_t> rgb)
    : width_(width), height_(height), rgb_(std::move(rgb)) {}

// The weights add up to 1000, so white stays 255 and pure green gives 149. x and y must lie inside
// the picture.
int MVImage::lumaAt(int x, int y) const {
    const uint8_t* p = &rgb_[(size_t(y) * width_ + x) * 3];
    return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
}

Result<std::string> MVImage::jpegData(double quality) const {
    tjhandle handle = tjInitCompress();
    if (!handle)
        return mediaError(kMVErrorDecodeFailed, "no JPEG encoder");
    // Left null so that TurboJPEG allocates the output, which tjFree then releases on both paths.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // 0.5 rounds to 50; 0 is raised to 1, the encoder's lowest quality.
    int q = std::clamp(int(quality * 100 + 0.5), 1, 100);
    int rc = tjCompress2(handle, rgb_.data(), width_, 0, height_, TJPF_RGB, &out, &size, TJSAMP_420,
                         q, TJFLAG_ACCURATEDCT);
    tjDestroy(handle);
    if (rc != 0) {
        tjFree(out);
        return mediaError(kMVErrorDecodeFailed, "JPEG encoding failed");
    }
    std::string bytes(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    return bytes;
}

} // namespace platform::media
