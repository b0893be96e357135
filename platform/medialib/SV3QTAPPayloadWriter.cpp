/*
 * Writes import payloads as nested containers of coded records through one shared writer.
 * Containers close in the reverse order of opening, so a caller begins a section, begins a
 * listing, adds entries, then ends the listing and the section before taking the data.
 */
#include "platform/medialib/SV3QTAPPayloadWriter.h"

#include "platform/medialib/SV3ImportConversions.h"
#include "platform/qtap/QTAPCode.h"

#include <stdexcept>

namespace platform::medialib {

using QTAP::QTAPCode;

// The count is written ahead of the entries and is not checked against them, so the caller must
// know it beforehand.
void SV3QTAPPayloadWriter::beginSection(uint32_t sectionCode, uint8_t updateType,
                                        uint32_t entryCount) {
    writer_.beginContainer(sectionCode);
    writer_.writeInteger(QTAPCode("muty"), updateType, 1);
    writer_.writeInteger(QTAPCode("mtco"), entryCount, 4);
}

void SV3QTAPPayloadWriter::beginListing() {
    writer_.beginContainer(QTAPCode("mlcl"));
}

void SV3QTAPPayloadWriter::addEntry(std::span<const SV3QTAPProperty> properties,
                                    std::span<const int64_t> trackIds, bool open) {
    writer_.beginContainer(QTAPCode("mlit"));
    for (const auto& property : properties) {
        const uint32_t code = SV3QTAPCodeForImportPropertyKey(property.key);
        // A code of 0 marks a key with no mapping; throwing keeps a record without a usable code
        // out of the payload.
        if (code == 0)
            throw std::invalid_argument("QTAP payload: key " + std::to_string(property.key) +
                                        " has no content code");
        // The cast keeps the bit pattern, so -1 is written as eight 0xFF bytes.
        if (const auto* integer = std::get_if<int64_t>(&property.value))
            writer_.writeInteger(code, uint64_t(*integer), 8);
        else if (const auto* text = std::get_if<std::string>(&property.value))
            writer_.writeString(code, *text);
        else
            writer_.writeLeaf(code, std::get<std::vector<uint8_t>>(property.value));
    }
    // Without track ids no 'apso' is written at all, rather than an empty one.
    if (!trackIds.empty()) {
        writer_.beginContainer(QTAPCode("apso"));
        for (const int64_t id : trackIds)
            writer_.writeInteger(QTAPCode("miid"), uint64_t(id), 8);
        writer_.endContainer();
    }
    // A caller that asked for an open entry must close it with writer().endContainer() before
    // adding the next.
    if (!open)
        writer_.endContainer();
}

// An empty span still produces a 'mudl' container, with nothing in it.
void SV3QTAPPayloadWriter::addDeletions(std::span<const int64_t> ids) {
    writer_.beginContainer(QTAPCode("mudl"));
    for (const int64_t id : ids)
        writer_.writeInteger(QTAPCode("miid"), uint64_t(id), 8);
    writer_.endContainer();
}

} // namespace platform::medialib
