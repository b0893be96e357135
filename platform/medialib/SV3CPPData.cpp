/*
 * Holds bytes as either a view of the caller's storage or a private copy; null bytes give length
 * zero and an empty vector.
 */
#include "platform/medialib/SV3CPPData.h"

namespace platform::medialib {

SV3CPPData::SV3CPPData(const uint8_t* bytes, size_t length, bool copy)
    : bytes_(bytes), length_(bytes ? length : 0), ownsCopy_(copy) {
    if (copy && bytes) {
        copy_.assign(bytes, bytes + length);
        bytes_ = copy_.data();
    }
}

std::vector<uint8_t> SV3CPPData::toVector() const {
    return bytes_ ? std::vector<uint8_t>(bytes_, bytes_ + length_) : std::vector<uint8_t>();
}

} // namespace platform::medialib
