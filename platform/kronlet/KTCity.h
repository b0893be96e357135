#pragma once

namespace platform::kronlet {

// A city database entry's place: single-precision degrees, north and east positive.
struct KTCity {
    int identifier = 0;
    float latitude = 0;
    float longitude = 0;
    bool operator==(const KTCity&) const = default;
};

} // namespace platform::kronlet
