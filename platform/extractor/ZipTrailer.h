#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform::extractor {

// Walks the records that follow a zip stream's last entry (central directory, zip64 end
// records, the end of central directory record and its comment), so that the archive counts
// as complete only once its last byte has arrived.
class ZipTrailer {
public:
    enum class State { NeedMore, Done, Malformed };

    // Takes the next bytes of the trailer; bytes after the end record are ignored.
    State feed(std::span<const uint8_t> bytes);
    State state() const { return state_; }
    // Names and Unix modes the central directory records: a stream's local headers carry no
    // mode, so executables learn their bits only here.
    const std::vector<std::pair<std::string, uint32_t>>& unixModes() const { return modes_; }

private:
    void startRecord();

    State state_ = State::NeedMore;
    std::vector<uint8_t> header_; // the fixed part of the record being read
    size_t headerSize_ = 4;       // the signature until it is known
    uint64_t skip_ = 0;           // variable part of the record still to pass
    bool last_ = false;           // the record being skipped is the end record
    uint64_t nameLeft_ = 0;       // bytes of the entry name still to collect
    std::vector<std::pair<std::string, uint32_t>> modes_;
};

} // namespace platform::extractor
