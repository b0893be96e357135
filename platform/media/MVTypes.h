#pragma once

#include <cstdint>
#include <string>

// The small value types of media assets.
namespace platform::media {

// A time as value / timescale; invalid when the container gave none we trust.
struct MVTime {
    int64_t value = 0;
    int32_t timescale = 0;
    bool valid = false;

    double seconds() const { return valid && timescale > 0 ? double(value) / timescale : 0; }
    static MVTime invalid() { return {}; }
    static MVTime fromSeconds(double s, int32_t timescale = 600) {
        return {int64_t(s * timescale + 0.5), timescale, true};
    }
};

struct MVSize {
    double width = 0;
    double height = 0;
};

// Maps a stored picture's point (x, y) to (a x + c y + tx, b x + d y + ty) on screen.
struct MVAffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const MVAffineTransform&) const = default;
};

struct MVMetadataItem {
    std::string key;
    std::string value;
    bool operator==(const MVMetadataItem&) const = default;
};

} // namespace platform::media
