#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::medialib {

// Bytes an item answers for a data key. With ownsCopy the object keeps its own copy; without
// it, it points at storage its maker keeps alive for as long as the object is used.
class SV3CPPData {
public:
    SV3CPPData(const uint8_t* bytes, size_t length, bool copy);
    SV3CPPData(const SV3CPPData&) = delete;
    SV3CPPData& operator=(const SV3CPPData&) = delete;

    const uint8_t* bytes() const { return bytes_; }
    size_t length() const { return length_; }
    bool ownsCopy() const { return ownsCopy_; }
    std::vector<uint8_t> toVector() const;

private:
    std::vector<uint8_t> copy_;
    const uint8_t* bytes_;
    size_t length_;
    bool ownsCopy_;
};

using SV3CPPDataRef = std::shared_ptr<const SV3CPPData>;

inline SV3CPPDataRef SV3MakeCPPData(const uint8_t* bytes, size_t length, bool copy) {
    return std::make_shared<const SV3CPPData>(bytes, length, copy);
}

} // namespace platform::medialib
