/*
 * Reads an image file into one shared, immutable byte string and answers questions about its
 * header. The URL path opens a descriptor, the descriptor path reads it, and both end in
 * createWithData, which takes the type from the content and refuses what it cannot identify. Size,
 * metadata and profile are parsed on the first call that needs them, under a once flag, and the
 * cached result serves later calls.
 */
#include "platform/imaging/GXImageSource.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/imaging/GXImageDecoder.h"
#include "platform/imaging/GXImageFormat.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageMetadata.h"
#include "platform/workspace/RNTypeRegistry.h"

#include <fcntl.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::imaging {
namespace {

// Reads with pread from offset 0, so the caller's file position neither matters nor moves.
// Anything but a regular file is refused, since st_size gives no usable bound for a pipe or a
// device.
std::optional<std::string> readDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kGXImageMaximumFileSize)
        return std::nullopt;
    std::string out;
    char buf[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        // Tested again for each chunk because the file can grow after fstat; the sum is checked
        // before the append, so `out` never passes the limit.
        if (n < 0 || out.size() + size_t(n) > size_t(kGXImageMaximumFileSize))
            return std::nullopt;
        if (n == 0)
            return out;
        out.append(buf, size_t(n));
        at += n;
    }
}

std::string blobField(const vips::VImage& image, const char* name) {
    // get_blob throws for a missing field, so absence is tested first and becomes an empty string.
    if (image.get_typeof(name) == 0)
        return "";
    size_t length = 0;
    const void* data = image.get_blob(name, &length);
    return std::string(static_cast<const char*>(data), length);
}

// The profile's own description, through lcms: what tests and logs compare.
std::string profileName(const std::string& profile) {
    cmsHPROFILE handle = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (!handle)
        return "";
    // Zero-filled, so a profile without a readable description gives an empty string.
    char text[256] = {};
    cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(handle);
    return text;
}

} // namespace

GXImageSource::GXImageSource(std::shared_ptr<const std::string> bytes, std::string type,
                             std::string hint)
    : bytes_(std::move(bytes)), type_(std::move(type)), hint_(std::move(hint)) {}

std::shared_ptr<GXImageSource> GXImageSource::createWithData(std::string bytes,
                                                             const Dictionary& options) {
    if (bytes.empty() || bytes.size() > size_t(kGXImageMaximumFileSize))
        return nullptr;
    std::string type =
        GXImageFormat::identify(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (type.empty())
        return nullptr;
    std::string hint = getOr<std::string>(options, kGXImageSourceTypeIdentifierHint, "");
    return std::make_shared<GXImageSource>(std::make_shared<const std::string>(std::move(bytes)),
                                           std::move(type), std::move(hint));
}

std::shared_ptr<GXImageSource> GXImageSource::createWithURL(const std::string& path,
                                                            const Dictionary& options) {
    // O_NONBLOCK keeps open from hanging on a FIFO that has no writer; readDescriptor then rejects
    // it as not regular.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    auto source = createWithDescriptor(fd, options);
    ::close(fd);
    return source;
}

std::shared_ptr<GXImageSource> GXImageSource::createWithDescriptor(int fd,
                                                                   const Dictionary& options) {
    auto bytes = readDescriptor(fd);
    return bytes ? createWithData(std::move(*bytes), options) : nullptr;
}

const std::optional<GXImageSource::Header>& GXImageSource::header() const {
    // A VError is caught inside the callable, so call_once counts the run as done: header_ stays
    // empty and a broken file is not parsed again.
    std::call_once(headerOnce_, [this] {
        try {
            vips::VImage image = GXImageDecoder::open(bytes_, type_, {});
            Header header;
            Dictionary& p = header.properties;
            p[kGXImagePropertyPixelWidth] = int64_t(image.width());
            p[kGXImagePropertyPixelHeight] = int64_t(image.height());
            p[kGXImagePropertyHasAlpha] = image.has_alpha();
            // exiv2 reads its own containers as it writes them (PNG's EXIF among them); HEIF's
            // blocks come out of libheif through vips.
            if (type_ == workspace::kRNTypeJPEG || type_ == workspace::kRNTypePNG ||
                type_ == workspace::kRNTypeTIFF) {
                GXImageMetadata::addFileProperties(*bytes_, p);
            } else {
                GXImageMetadata::addExifProperties(blobField(image, VIPS_META_EXIF_NAME), p);
                GXImageMetadata::addXmpProperties(blobField(image, VIPS_META_XMP_NAME), p);
            }
            header.profile = blobField(image, VIPS_META_ICC_NAME);
            if (!header.profile.empty())
                p[kGXImagePropertyProfileName] = profileName(header.profile);
            header_ = std::move(header);
        } catch (const vips::VError&) {
            // libvips collects messages in an error buffer; clearing it keeps this failure's text
            // out of a later error.
            vips_error_clear();
        }
    });
    return header_;
}

std::optional<Dictionary> GXImageSource::copyPropertiesAtIndex(size_t index,
                                                               const Dictionary& options) const {
    const auto& h = header();
    if (index != 0 || !h)
        return std::nullopt;
    // Works on a copy, so profile bytes added on request never enter the cached dictionary that
    // later calls start from.
    Dictionary properties = h->properties;
    if (getOr(options, kGXImageSourceKeepOriginalProfile, false) && !h->profile.empty())
        properties[kGXImagePropertyICCProfile] = Data(h->profile.begin(), h->profile.end());
    return properties;
}

} // namespace platform::imaging
