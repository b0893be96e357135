#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace installhelper {

inline constexpr uint64_t kDeltaManifestMaxSize = 536870912;
inline constexpr size_t kDeltaManifestArgLimit = 1024;
inline constexpr size_t kDeltaManifestTouchTimeLimit = 25;

// The manifest's bytes and how far the reader has come.
struct DeltaManifestStream {
    const uint8_t* bytes = nullptr;
    uint64_t length = 0;
    uint64_t offset = 0;
};

// What the caller expects of the manifest's header; a null member means none given.
struct DeltaManifestExpectations {
    const char* sourceVersionFirst = nullptr;
    const char* sourceVersionSecond = nullptr;
    const char* infoPlistHash = nullptr;
    const std::vector<std::string>* supportedDevices = nullptr;
};

struct DeltaManifestCommand {
    char command = 0;
    char path[kDeltaManifestArgLimit] = {};
    char touchTime[kDeltaManifestTouchTimeLimit] = {};
};

// A manifest file read whole into memory, its header validated. Read rather than mapped: a
// file truncated under the reader is then a short read, an error, and never a SIGBUS.
class DeltaManifest {
public:
    ~DeltaManifest() = default;
    DeltaManifest(const DeltaManifest&) = delete;
    DeltaManifest& operator=(const DeltaManifest&) = delete;

    DeltaManifestStream& stream() { return stream_; }

private:
    friend std::unique_ptr<DeltaManifest> open_delta_manifest(const char*,
                                                              const DeltaManifestExpectations&);
    DeltaManifest() = default;

    std::vector<uint8_t> bytes_;
    DeltaManifestStream stream_;
};

std::unique_ptr<DeltaManifest> open_delta_manifest(const char* path,
                                                   const DeltaManifestExpectations& expected);

// The header lines: magic, version, source version, and by version the hash and devices.
bool validate_stream(DeltaManifestStream& stream, const DeltaManifestExpectations& expected);

bool validate_supported_devices(DeltaManifestStream& stream,
                                const std::vector<std::string>* expected);

bool read_next_manifest_command(DeltaManifestStream& stream, DeltaManifestCommand& command);

// Copies up to a newline (or a tab, with alsoTab) into buffer, which holds limit bytes with the
// terminating zero; the terminator is consumed.
bool read_string_to_terminator(DeltaManifestStream& stream, bool alsoTab, char* buffer,
                               size_t limit);

} // namespace installhelper
