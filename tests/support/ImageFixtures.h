#pragma once

#include <string>

namespace testsupport {

// Image files made at run time for the imaging tests and benchmarks; none is committed.
class ImageFixtures {
public:
    // The description of the wide-gamut (not sRGB) profile the oriented JPEG carries.
    static constexpr const char* kWideGamutProfileName = "Velbin Wide Gamut Test RGB";

    // Writes every fixture into `directory`.
    explicit ImageFixtures(const std::string& directory);

    // 4000x3000 as stored, EXIF orientation 6 (shown 3000x4000), the wide-gamut profile.
    const std::string& orientedJpeg() const { return orientedJpeg_; }
    const std::string& pngWithAlpha() const { return pngWithAlpha_; }   // 300x200, RGBA
    const std::string& heic() const { return heic_; }                   // 640x480
    const std::string& pdf() const { return pdf_; }                     // one A4 page: 595x842 pt
    const std::string& truncatedJpeg() const { return truncatedJpeg_; } // 640x480, cut mid-scan
    const std::string& emptyFile() const { return emptyFile_; }
    const std::string& jpegNamedPng() const { return jpegNamedPng_; } // a 640x480 JPEG, ".png"

    // A textured RGB JPEG of the given size (a 12 MP one for the benchmark, say).
    static void writeJpeg(const std::string& path, int width, int height, int orientation);
    static void writeHeic(const std::string& path, int width, int height);
    // The wide-gamut profile, made with lcms.
    static std::string wideGamutProfile();

private:
    std::string orientedJpeg_, pngWithAlpha_, heic_, pdf_, truncatedJpeg_, emptyFile_,
        jpegNamedPng_;
};

} // namespace testsupport
