#include "platform/statecapture/StateRecord.h"

#include <algorithm>
#include <cstring>

namespace platform::statecapture {

namespace {

constexpr size_t kKindOffset = 0;
constexpr size_t kSizeOffset = 4;
// The facility's layout: the title sits just before the data.
constexpr size_t kTitleOffset = StateRecord::kTitleOffset;

uint32_t readU32(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void writeU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

} // namespace

StateRecord::StateRecord(Kind kind, std::string_view title, std::span<const uint8_t> data)
    : bytes_(kHeaderSize + data.size(), 0) {
    writeU32(bytes_, kKindOffset, kind);
    writeU32(bytes_, kSizeOffset, static_cast<uint32_t>(data.size()));
    std::memcpy(bytes_.data() + kTitleOffset, title.data(), std::min(title.size(), kTitleSize - 1));
    std::copy(data.begin(), data.end(), bytes_.begin() + kHeaderSize);
}

StateRecord::Kind StateRecord::kind() const { return static_cast<Kind>(readU32(bytes_, kKindOffset)); }

uint32_t StateRecord::dataSize() const { return readU32(bytes_, kSizeOffset); }

std::string StateRecord::title() const {
    const char* start = reinterpret_cast<const char*>(bytes_.data() + kTitleOffset);
    return std::string(start, strnlen(start, kTitleSize));
}

std::span<const uint8_t> StateRecord::data() const {
    return std::span<const uint8_t>(bytes_).subspan(kHeaderSize, dataSize());
}

bool StateRecord::parse(std::span<const uint8_t> bytes, StateRecord* record) {
    if (bytes.size() < kHeaderSize)
        return false;
    StateRecord parsed;
    parsed.bytes_.assign(bytes.begin(), bytes.end());
    if (parsed.dataSize() > bytes.size() - kHeaderSize)
        return false;
    parsed.bytes_.resize(kHeaderSize + parsed.dataSize());
    if (record)
        *record = std::move(parsed);
    return true;
}

} // namespace platform::statecapture
