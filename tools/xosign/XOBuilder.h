#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace xosign {

struct SliceLayout {
    uint32_t cpuType = 12;
    uint32_t cpuSubtype = 9;
    bool is64 = false;
    uint32_t fileType = 2;
    // Sections of "__DATA" besides "__data".
    std::vector<std::string> dataSections;
    uint32_t minimumOS = 0x00020000;
    uint32_t sdkVersion = 0x00020000;
    // The code of "__TEXT"; a pattern of the CPU type when empty.
    platform::Data code;
};

inline SliceLayout sliceLayout(uint32_t cpuType, uint32_t cpuSubtype, bool is64) {
    SliceLayout layout;
    layout.cpuType = cpuType;
    layout.cpuSubtype = cpuSubtype;
    layout.is64 = is64;
    return layout;
}

// An unsigned XO slice: "__TEXT", "__DATA", the SDK command, "__LINKEDIT" and a
// code-signature command naming empty data at the end of the slice, ready for signing.
platform::Data buildSlice(const SliceLayout& layout);

// One slice as a thin file, several as a fat file (slices aligned to 16 KiB).
platform::Data buildXO(const std::vector<SliceLayout>& slices);
platform::Data assembleFat(const std::vector<platform::Data>& slices);

// The watch-app stub of a generation (1 or 2): one 32-bit slice for CPU type 12, subtype 12,
// whose "__DATA" has "__dialkit". The installer's built-in stub digests are this code's.
SliceLayout dialkitStubLayout(int generation);

// Variants for the readers' bounds. A fat file of count entries that all name one copy of
// slice (the count is not checked against the format's limit).
platform::Data fatRepeating(const platform::Data& slice, uint32_t count);
// Sets the offset of a fat file's entry.
void setFatArchOffset(platform::Data& fat, uint32_t index, uint32_t offset);
// A slice's header and load commands alone, ending exactly at the end of the file.
platform::Data headerAndCommandsOnly(const platform::Data& slice);

// The slices of a thin or fat file, as stored (empty when the bytes are no XO file).
std::vector<platform::Data> splitSlices(const platform::Data& file);

} // namespace xosign
