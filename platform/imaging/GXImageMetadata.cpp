/*
 * Moves orientation, pixel dimensions and the library's own XMP properties between exiv2 and
 * property dictionaries. For reading, the public add functions decode a block, a packet or a whole
 * file and hand the result to addExif and addXmp. For writing, rewrite starts from the encoded
 * image's metadata or the blocks given in its place, applies the properties and replaces the
 * bytes. Each public function that uses exiv2 first takes the shared lock and then calls
 * startExiv. orientationOf reads only the dictionary and takes no lock, so it can be called while
 * the lock is held.
 */
#include "platform/imaging/GXImageMetadata.h"

#include "platform/imaging/GXImageFormat.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/workspace/RNTypeRegistry.h"

#include <cstring>
#include <memory>
#include <mutex>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace platform::imaging {
namespace {

constexpr const char* kOrientationKey = "Exif.Image.Orientation";
constexpr const char* kPixelXKey = "Exif.Photo.PixelXDimension";
constexpr const char* kPixelYKey = "Exif.Photo.PixelYDimension";

// exiv2's XMP toolkit and namespace registry are process-wide and not thread-safe.
std::mutex& exivLock() {
    // The mutex is not recursive: the public functions take it, and the helpers here rely on it
    // being held without locking it again.
    static std::mutex lock;
    return lock;
}

void startExiv() {
    // The static's initialiser runs once. The namespace has to be registered before a key with our
    // prefix is built, since exiv2 throws on a prefix it does not know.
    static bool started = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::XmpProperties::registerNs(kGXImageXMPNamespace, kGXImageXMPPrefix);
        return true;
    }();
    (void)started;
}

// exiv2's decoder expects the block to start at the TIFF header, which follows these six bytes. A
// block holding nothing else becomes empty, and decodeExif then reports false.
std::string_view withoutExifHeader(std::string_view exif) {
    if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0)
        exif.remove_prefix(6);
    return exif;
}

bool decodeExif(std::string_view exif, Exiv2::ExifData& out) {
    exif = withoutExifHeader(exif);
    if (exif.empty())
        return false;
    try {
        Exiv2::ExifParser::decode(out, reinterpret_cast<const Exiv2::byte*>(exif.data()),
                                  uint32_t(exif.size()));
        return true;
    } catch (const std::exception&) {
        // Drops whatever was decoded before the error, so callers see either a full result or
        // none.
        out.clear();
        return false;
    }
}

bool decodeXmp(std::string_view xmp, Exiv2::XmpData& out) {
    if (xmp.empty())
        return false;
    try {
        // The parser can fail by a nonzero result or by an exception; both end in the clearing
        // below.
        if (Exiv2::XmpParser::decode(out, std::string(xmp)) == 0)
            return true;
    } catch (const std::exception&) {
    }
    out.clear();
    return false;
}

std::optional<int64_t> exifInteger(const Exiv2::ExifData& exif, const char* key) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    // An entry without components has no first value to convert, so it counts as absent.
    if (it == exif.end() || it->count() == 0)
        return std::nullopt;
    return int64_t(it->toLong());
}

// exiv2's own detection knows videos and many other containers; we open only what we mean to
// write, as the bytes say (so a mutated file never reaches a parser we do not use).
// exiv2 0.27 still takes its streams as std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::unique_ptr<Exiv2::Image> openContainer(std::string_view bytes) {
    std::string type =
        GXImageFormat::identify(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The stream reads the caller's bytes in place until something is written, so they must
    // outlive the image. The image takes ownership of it, and false means open existing content
    // rather than create a blank image.
    Exiv2::BasicIo::AutoPtr io(
        new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(bytes.data()), long(bytes.size())));
    if (type == workspace::kRNTypeJPEG)
        return std::make_unique<Exiv2::JpegImage>(io, false);
    if (type == workspace::kRNTypePNG)
        return std::make_unique<Exiv2::PngImage>(io, false);
    if (type == workspace::kRNTypeTIFF)
        return std::make_unique<Exiv2::TiffImage>(io, false);
    return nullptr;
}
#pragma GCC diagnostic pop

std::string ourPrefix() {
    // The closing dot keeps longer prefixes apart: "Xmp.skyshot." does not match
    // "Xmp.skyshot2.Name".
    return std::string("Xmp.") + kGXImageXMPPrefix + ".";
}

void eraseOurXmp(Exiv2::XmpData& xmp) {
    std::string prefix = ourPrefix();
    for (auto it = xmp.begin(); it != xmp.end();)
        it = it->key().rfind(prefix, 0) == 0 ? xmp.erase(it) : std::next(it);
}

void applyOrientation(Exiv2::ExifData& exif, const Dictionary& properties) {
    auto orientation = GXImageMetadata::orientationOf(properties);
    auto it = exif.findKey(Exiv2::ExifKey(kOrientationKey));
    // The old tag goes first, so properties without an orientation leave none behind. The 16-bit
    // type below is the one EXIF defines for this tag.
    if (it != exif.end())
        exif.erase(it);
    if (orientation)
        exif[kOrientationKey] = uint16_t(*orientation);
}

// Maps "skyshot:Name" to "Xmp.skyshot.Name", the reverse of addXmp. Old entries are erased before
// the lookup, so a missing {XMP} removes them all; values that are not strings and keys with
// another prefix are skipped.
void applyOurXmp(Exiv2::XmpData& xmp, const Dictionary& properties) {
    eraseOurXmp(xmp);
    auto* ours = get<Dictionary>(properties, kGXImagePropertyXMPDictionary);
    if (!ours)
        return;
    std::string prefix = std::string(kGXImageXMPPrefix) + ":";
    for (const auto& [key, value] : *ours)
        if (value.isString() && key.rfind(prefix, 0) == 0)
            xmp["Xmp." + std::string(kGXImageXMPPrefix) + "." + key.substr(prefix.size())] =
                value.asString();
}

void addExif(const Exiv2::ExifData& exif, Dictionary& properties) {
    // EXIF defines orientations 1 to 8; a 0 or a 9 is left out of both places.
    if (auto orientation = exifInteger(exif, kOrientationKey);
        orientation && *orientation >= 1 && *orientation <= 8) {
        properties[kGXImagePropertyOrientation] = *orientation;
        properties[kGXImagePropertyTIFFDictionary] =
            Dictionary{{kGXImagePropertyTIFFOrientation, *orientation}};
    }
    Dictionary exifProperties;
    if (auto x = exifInteger(exif, kPixelXKey))
        exifProperties[kGXImagePropertyExifPixelXDimension] = *x;
    if (auto y = exifInteger(exif, kPixelYKey))
        exifProperties[kGXImagePropertyExifPixelYDimension] = *y;
    if (exifProperties.size() > 0)
        properties[kGXImagePropertyExifDictionary] = std::move(exifProperties);
}

void addXmp(const Exiv2::XmpData& xmp, Dictionary& properties) {
    Dictionary ours;
    std::string prefix = ourPrefix();
    for (const auto& datum : xmp)
        if (datum.key().rfind(prefix, 0) == 0)
            ours[std::string(kGXImageXMPPrefix) + ":" + datum.key().substr(prefix.size())] =
                datum.toString();
    if (ours.size() > 0)
        properties[kGXImagePropertyXMPDictionary] = std::move(ours);
}

} // namespace

void GXImageMetadata::addExifProperties(std::string_view exifBlock, Dictionary& properties) {
    std::lock_guard guard(exivLock());
    startExiv();
    Exiv2::ExifData exif;
    if (decodeExif(exifBlock, exif))
        addExif(exif, properties);
}

void GXImageMetadata::addXmpProperties(std::string_view packet, Dictionary& properties) {
    std::lock_guard guard(exivLock());
    startExiv();
    Exiv2::XmpData xmp;
    if (decodeXmp(packet, xmp))
        addXmp(xmp, properties);
}

void GXImageMetadata::addFileProperties(std::string_view file, Dictionary& properties) {
    std::lock_guard guard(exivLock());
    startExiv();
    try {
        auto image = openContainer(file);
        if (!image)
            return;
        image->readMetadata();
        addExif(image->exifData(), properties);
        addXmp(image->xmpData(), properties);
    } catch (const std::exception&) {
    }
}

std::optional<int64_t> GXImageMetadata::orientationOf(const Dictionary& properties) {
    // With 6 at the top level and 1 in {TIFF}, the result is 6.
    if (auto top = get<int64_t>(properties, kGXImagePropertyOrientation))
        return top;
    if (auto* tiff = get<Dictionary>(properties, kGXImagePropertyTIFFDictionary))
        return get<int64_t>(*tiff, kGXImagePropertyTIFFOrientation);
    return std::nullopt;
}

bool GXImageMetadata::rewrite(std::string& encoded, const Dictionary& properties,
                              const Base& base) {
    std::lock_guard guard(exivLock());
    startExiv();
    try {
        auto image = openContainer(encoded);
        if (!image)
            return false;
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        Exiv2::XmpData xmp = image->xmpData();
        if (base.exif) {
            // Clearing first means that a damaged block yields empty metadata, not a mix with the
            // encoded image's own.
            exif.clear();
            decodeExif(*base.exif, exif);
        }
        if (base.xmp) {
            xmp.clear();
            decodeXmp(*base.xmp, xmp);
        }
        // Must follow the base blocks, whose EXIF may carry the source's orientation and pixel
        // dimensions; the values set from here on override them.
        applyOrientation(exif, properties);
        if (base.pixelSize) {
            exif[kPixelXKey] = uint32_t(base.pixelSize->first);
            exif[kPixelYKey] = uint32_t(base.pixelSize->second);
        }
        applyOurXmp(xmp, properties);
        image->setExifData(exif);
        image->setXmpData(xmp);
        image->writeMetadata();
        // The new file lives in the image's stream, so it is read back from the start. The
        // caller's string is untouched until the assignment, and an earlier exception leaves it as
        // it was.
        Exiv2::BasicIo& io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf written = io.read(long(io.size()));
        encoded.assign(reinterpret_cast<const char*>(written.pData_), size_t(written.size_));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace platform::imaging
