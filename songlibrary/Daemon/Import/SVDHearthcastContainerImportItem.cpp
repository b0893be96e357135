/*
 * Answers property lookups for a playlist by turning the property key into a four-character code
 * and reading that child of the element. Keys not handled here go on to
 * SVDQTAPContainerImportItem, as do plain integer keys whose child is absent. The hasValue switch
 * repeats the codes the getters use, so the two must change together.
 */
#include "songlibrary/Daemon/Import/SVDHearthcastContainerImportItem.h"

#include "platform/medialib/SV3ImportConversions.h"

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

constexpr uint32_t kFolderCode = 0x668D6368;

} // namespace

SVDHearthcastContainerImportItem::SVDHearthcastContainerImportItem(Element element,
                                                                   std::vector<int64_t> trackIds,
                                                                   int64_t basePlaylistId)
    : SVDQTAPContainerImportItem(std::move(element), std::move(trackIds)),
      basePlaylistId_(basePlaylistId) {}

int64_t SVDHearthcastContainerImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    uint32_t code = 0;
    switch (key) {
    case pm::SVImportPropertyKeyContainerPersistentID:
        code = pm::SV3FourCharCode("miid");
        break;
    case 0xB000015:
        code = kFolderCode;
        break;
    case 0xB000018:
        code = pm::SV3FourCharCode("aeSG");
        break;
    // The base playlist answers 1 whatever its state. For the others a missing aePS child gives 0,
    // and so do states 8 and 9, while state 0 or 7 gives 1.
    case 0xB000013: {
        // This inner call takes the miid branch, so it cannot recurse again.
        if (getIntegerValue(pm::SVImportPropertyKeyContainerPersistentID) == basePlaylistId_)
            return 1;
        auto state = child(pm::SV3FourCharCode("aePS"));
        if (!state)
            return 0;
        const int64_t value = state->integerValue();
        return value == 8 || value == 9 ? 0 : 1;
    }
    default:
        return SVDQTAPContainerImportItem::getIntegerValue(key);
    }
    auto found = child(code);
    // A child holding 0 still answers 0; only a missing one falls back.
    return found ? found->integerValue() : SVDQTAPContainerImportItem::getIntegerValue(key);
}

pm::SV3CPPDataRef
SVDHearthcastContainerImportItem::getDataValue(pm::SVImportPropertyKey key) const {
    // Only the child's presence counts; its own value is not read.
    if (key == 0xB00001F && child(pm::SV3FourCharCode("aeSP")))
        return pm::SV3MakeCPPData(&zeroByte_, 1, true);
    return SVDQTAPContainerImportItem::getDataValue(key);
}

bool SVDHearthcastContainerImportItem::hasValue(pm::SVImportPropertyKey key) const {
    switch (key) {
    case pm::SVImportPropertyKeyContainerPersistentID:
        return child(pm::SV3FourCharCode("miid")) != nullptr;
    // getIntegerValue answers 0 or 1 here even without an aePS child.
    case 0xB000013:
        return true;
    case 0xB000015:
        return child(kFolderCode) != nullptr;
    case 0xB000018:
        return child(pm::SV3FourCharCode("aeSG")) != nullptr;
    case 0xB00001F:
        return child(pm::SV3FourCharCode("aeSP")) != nullptr;
    default:
        return SVDQTAPContainerImportItem::hasValue(key);
    }
}

} // namespace songvaultd
