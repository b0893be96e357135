#pragma once

#include "tests/support/ImageFixtures.h"

#include <string>

namespace imagingtest {

// The fixtures, made once per test program in a directory that lives as long as it does.
const testsupport::ImageFixtures& fixtures();
// A fresh scratch path in the same directory.
std::string scratchPath(const std::string& name);

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);

// The Q a baseline JPEG was encoded at, from its first quantisation table (the standard
// tables, scaled as libjpeg scales them); -1 when it matches none.
int jpegQualityOf(const std::string& jpeg);
// A JPEG with one more marker segment (APPn and its payload) straight after SOI.
std::string withSegment(const std::string& jpeg, unsigned char marker, const std::string& payload);
// A JPEG whose frame header claims width x height.
std::string withFrameSize(const std::string& jpeg, int width, int height);
// The mean absolute difference of two encoded images' pixels (of one size).
double meanDifference(const std::string& a, const std::string& b);
// An EXIF text tag of a file ("Exif.Image.Make"), set and read straight through exiv2.
void setExifText(const std::string& path, const std::string& key, const std::string& value);
std::string exifText(const std::string& path, const std::string& key);
// Whether two files decode to the same pixels.
bool samePixels(const std::string& a, const std::string& b);

} // namespace imagingtest
