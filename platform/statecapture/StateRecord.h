#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::statecapture {

// What a process's state handler hands back: a fixed header (kind at byte 0, data length at
// byte 4, a 64-byte title at byte 136) followed by the data at byte 200, in one zero-filled
// block.
class StateRecord {
public:
    enum Kind : uint32_t { Unknown = 0, SerializedObject = 1 };

    static constexpr size_t kTitleSize = 64;
    static constexpr size_t kHeaderSize = 200;
    static constexpr size_t kTitleOffset = kHeaderSize - kTitleSize;

    // The title is cut to 63 bytes so that it stays NUL-terminated.
    StateRecord(Kind kind, std::string_view title, std::span<const uint8_t> data);

    Kind kind() const;
    uint32_t dataSize() const;
    std::string title() const;
    std::span<const uint8_t> data() const;
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Reads a record back; fails (false) for a block shorter than its header claims.
    static bool parse(std::span<const uint8_t> bytes, StateRecord* record);

private:
    StateRecord() = default;
    std::vector<uint8_t> bytes_;
};

} // namespace platform::statecapture
