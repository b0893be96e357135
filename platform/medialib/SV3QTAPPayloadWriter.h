#pragma once

#include "platform/medialib/SV3ImportPropertyKey.h"
#include "platform/qtap/QTAPWriter.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace platform::medialib {

// One property of a payload entry: an integer (written in 8 bytes), a string or raw bytes.
struct SV3QTAPProperty {
    SVImportPropertyKey key;
    std::variant<int64_t, std::string, std::vector<uint8_t>> value;
};

// Builds the payloads the QTAP import sources read, with each key under its code from
// SV3QTAPCodeForImportPropertyKey: sections ('adbs', 'aply') with their update type and count,
// listings of entries ('mlcl' of 'mlit') and of deleted ids ('mudl' of 'miid'). writer() adds
// any other record (nested 'aefl' flavors, 'aeGS' seeds, odd widths) where a fixture needs it.
class SV3QTAPPayloadWriter {
public:
    // 'adbs' or 'aply', then its 'muty' (0 is a full update) and its 'mtco'.
    void beginSection(uint32_t sectionCode, uint8_t updateType, uint32_t entryCount);
    void endSection() { writer_.endContainer(); }
    void beginListing();
    void endListing() { writer_.endContainer(); }
    // One 'mlit' entry; a playlist's track ids go into its 'apso' as 8-byte 'miid's. The entry
    // is left open with open = true, for records added through writer().
    void addEntry(std::span<const SV3QTAPProperty> properties,
                  std::span<const int64_t> trackIds = {}, bool open = false);
    // A 'mudl' listing of the ids.
    void addDeletions(std::span<const int64_t> ids);

    QTAP::Writer& writer() { return writer_; }
    std::vector<uint8_t> takeData() { return writer_.takeData(); }

private:
    QTAP::Writer writer_;
};

} // namespace platform::medialib
