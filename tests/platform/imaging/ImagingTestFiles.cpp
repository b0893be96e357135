/*
 * Makes the imaging tests' input files and measures what comes out. The fixtures and the scratch
 * files share one temporary directory, set up on first use and kept until the program ends. The
 * JPEG helpers work on whole files held as strings and leave their argument as it is, while the
 * EXIF helpers and samePixels take paths, so bytes in memory have to go through writeBytes first.
 * Pixels and tags are checked with libvips and exiv2 directly, not through the classes under test.
 */
#include "tests/platform/imaging/ImagingTestFiles.h"

#include "tests/support/TempDir.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vips/vips8>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace imagingtest {
namespace {

testsupport::TempDir& directory() {
    static testsupport::TempDir dir("imaging");
    return dir;
}

// Annex K's luminance table, in zig-zag order as DQT stores it (its first entries suffice).
constexpr int kLuminance[8] = {16, 11, 12, 14, 12, 10, 16, 14};

} // namespace

const testsupport::ImageFixtures& fixtures() {
    // directory() completes before this object does, so at exit the fixtures are destroyed before
    // the directory.
    static testsupport::ImageFixtures made(directory().path());
    return made;
}

std::string scratchPath(const std::string& name) {
    return directory().file(name);
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Skips the marker, the length and the precision/id byte (5 bytes) of the first DQT, then tries
// qualities upwards until eight entries agree. At Q 80 the scale is 200 - 160 = 40, so 16 becomes
// (640 + 50) / 100 = 6. From 96 up all eight entries are 1, so 96 is the answer for 96 to 100.
int jpegQualityOf(const std::string& jpeg) {
    size_t at = jpeg.find("\xFF\xDB");
    if (at == std::string::npos || at + 5 + 8 > jpeg.size())
        return -1;
    const auto* table = reinterpret_cast<const uint8_t*>(jpeg.data() + at + 5);
    for (int q = 1; q <= 100; ++q) {
        int scale = q < 50 ? 5000 / q : 200 - q * 2;
        bool all = true;
        for (int i = 0; i < 8 && all; ++i)
            all = table[i] == std::clamp((kLuminance[i] * scale + 50) / 100, 1, 255);
        if (all)
            return q;
    }
    return -1;
}

std::string withSegment(const std::string& jpeg, unsigned char marker, const std::string& payload) {
    // The length field counts its own two bytes but not the marker, so a 214-byte payload gives
    // 216, stored as 00 D8. Its 16 bits cap the payload at 65533.
    size_t length = payload.size() + 2;
    std::string segment = {char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)};
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

std::string withFrameSize(const std::string& jpeg, int width, int height) {
    std::string out = jpeg;
    size_t at = out.find("\xFF\xC0");
    if (at == std::string::npos)
        throw std::runtime_error("no baseline frame header");
    // After the marker come two length bytes and one precision byte, then the height before the
    // width, big-endian: 60000 is EA 60.
    out[at + 5] = char(height >> 8);
    out[at + 6] = char(height & 0xFF);
    out[at + 7] = char(width >> 8);
    out[at + 8] = char(width & 0xFF);
    return out;
}

double meanDifference(const std::string& a, const std::string& b) {
    auto first = vips::VImage::new_from_buffer(a.data(), a.size(), "");
    auto second = vips::VImage::new_from_buffer(b.data(), b.size(), "");
    return (first - second).abs().avg();
}

void setExifText(const std::string& path, const std::string& key, const std::string& value) {
    auto image = Exiv2::ImageFactory::open(path);
    // Has to come first, so that setting one key keeps the tags the file already has.
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    exif[key] = value;
    image->setExifData(exif);
    image->writeMetadata();
}

std::string exifText(const std::string& path, const std::string& key) {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    auto it = image->exifData().findKey(Exiv2::ExifKey(key));
    return it == image->exifData().end() ? "" : it->toString();
}

bool samePixels(const std::string& a, const std::string& b) {
    vips::VImage first = vips::VImage::new_from_file(a.c_str());
    vips::VImage second = vips::VImage::new_from_file(b.c_str());
    // The orientation tag is not applied on loading, so files that differ only in that tag have
    // equal dimensions here and compare as the same.
    if (first.width() != second.width() || first.height() != second.height() ||
        first.bands() != second.bands())
        return false;
    return (first - second).abs().max() == 0;
}

} // namespace imagingtest
