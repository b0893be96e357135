/*
 * Parses zip trailer records from chunks cut at any point, keeping its place in members between
 * calls to feed. Each record is read as a signature, then its fixed part, then a variable part
 * that is passed over without being stored, except for names of entries whose Unix mode is kept.
 * Done and Malformed are final: later calls consume nothing.
 */
#include "platform/extractor/ZipTrailer.h"

#include <algorithm>

namespace platform::extractor {

namespace {

// Record signatures ("PK" and two bytes) and the size of each record's fixed part.
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kDigitalSignature = 0x05054b50;
constexpr uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr uint32_t kZip64End = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint64_t kUnixHost = 3;
// Modes are kept for this many entries with names this long at most; past that, none.
constexpr size_t kMaxModes = 1 << 20;
constexpr uint64_t kMaxName = 4096;

struct Record {
    uint32_t signature;
    size_t fixedSize;
};
constexpr Record kRecords[] = {
    {kCentralHeader, 46}, {kDigitalSignature, 6}, {kEndOfCentralDirectory, 22},
    {kZip64End, 12},      {kZip64Locator, 20},
};

// Little-endian: the bytes 50 4b 01 02 give 0x02014b50. The caller must ensure that at + n lies
// within the buffer.
uint64_t le(const std::vector<uint8_t>& b, size_t at, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint64_t(b[at + i]) << (8 * i);
    return v;
}

// The bytes of a record after its fixed part.
uint64_t variableSize(uint32_t signature, const std::vector<uint8_t>& h) {
    switch (signature) {
    case kCentralHeader: return le(h, 28, 2) + le(h, 30, 2) + le(h, 32, 2);
    case kDigitalSignature: return le(h, 4, 2);
    case kEndOfCentralDirectory: return le(h, 20, 2);
    case kZip64End: return le(h, 4, 8);
    default: return 0;
    }
}

} // namespace

void ZipTrailer::startRecord() {
    header_.clear();
    headerSize_ = 4;
}

ZipTrailer::State ZipTrailer::feed(std::span<const uint8_t> bytes) {
    while (state_ == State::NeedMore && !bytes.empty()) {
        // The name opens the variable part, so its bytes count against both nameLeft_ and skip_;
        // what remains in skip_ is the extra field and comment.
        if (nameLeft_) {
            size_t n = size_t(std::min<uint64_t>(nameLeft_, bytes.size()));
            modes_.back().first.append(bytes.begin(), bytes.begin() + n);
            nameLeft_ -= n;
            skip_ -= n;
            bytes = bytes.subspan(n);
            continue;
        }
        if (skip_) {
            size_t n = size_t(std::min<uint64_t>(skip_, bytes.size()));
            skip_ -= n;
            bytes = bytes.subspan(n);
            if (!skip_ && last_)
                state_ = State::Done;
            continue;
        }
        size_t n = std::min(headerSize_ - header_.size(), bytes.size());
        header_.insert(header_.end(), bytes.begin(), bytes.begin() + n);
        bytes = bytes.subspan(n);
        if (header_.size() < headerSize_)
            break;
        uint32_t signature = uint32_t(le(header_, 0, 4));
        // The first pass has only the signature; the target then grows to the record's full fixed
        // size, and header_ keeps the four bytes already read.
        if (headerSize_ == 4) {
            auto it = std::find_if(std::begin(kRecords), std::end(kRecords),
                                   [&](const Record& r) { return r.signature == signature; });
            if (it == std::end(kRecords)) {
                state_ = State::Malformed;
                break;
            }
            headerSize_ = it->fixedSize;
            continue;
        }
        skip_ = variableSize(signature, header_);
        last_ = signature == kEndOfCentralDirectory;
        if (signature == kCentralHeader) {
            uint64_t nameLength = le(header_, 28, 2);
            // The upper half of the external attributes holds the mode: 0x81ED0000 gives 0x81ED,
            // which is octal 100755.
            uint32_t mode = uint32_t(le(header_, 38, 4) >> 16);
            if (le(header_, 4, 2) >> 8 == kUnixHost && mode && nameLength <= kMaxName &&
                modes_.size() < kMaxModes) {
                // The name starts empty and is filled by the branch at the top of the loop,
                // possibly over several calls.
                modes_.emplace_back(std::string(), mode);
                nameLeft_ = nameLength;
            }
        }
        // Resets only the header state; skip_ and last_ still describe the record just read until
        // its variable part has passed.
        startRecord();
        // An end record without a comment has nothing to skip, so the skipping branch would never
        // finish it.
        if (!skip_ && last_)
            state_ = State::Done;
    }
    return state_;
}

} // namespace platform::extractor
