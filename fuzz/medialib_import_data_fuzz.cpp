// What import clients hand the media library: the first byte picks the reader, the rest is its
// input. Store track and playlist data, smart-playlist info bytes, chapter dictionaries (a
// property list: a dictionary for the QTAP form, an array for the sync form) and import
// requests (a property list as the request dictionary). Each answers a value or none; a crash
// is a finding.
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3ChapterTableReader.h"
#include "platform/medialib/SV3DatabaseImport.h"
#include "platform/medialib/SV3StoreItemPlaylistData.h"
#include "platform/medialib/SV3StoreItemTrackData.h"
#include "platform/medialib/SV3Track.h"
#include "platform/medialib/SVParsedSmartInfo.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace platform;
using namespace platform::medialib;

namespace {

void storeData(std::span<const uint8_t> bytes) {
    if (auto tracks = SV3StoreItemTrackData::initWithTrackData(bytes))
        (void)SV3StoreItemData::dataWithItems(tracks->parsedStoreItemsImportProperties());
    if (auto playlists = SV3StoreItemPlaylistData::initWithPlaylistsData(bytes))
        (void)SV3StoreItemData::dataWithItems(playlists->parsedStorePlaylistsImportProperties());
}

void chapters(std::span<const uint8_t> bytes) {
    auto list = readPropertyList(bytes, nullptr, {32, 1u << 16});
    if (!list.ok())
        return;
    Data flattened;
    if (list->isDictionary())
        flattened = SV3Track::flattenedChapterDataFromQTAPInfoDictionary(list->asDictionary(), 1);
    else if (list->isArray())
        flattened = SV3Track::flattenedChapterDataFromSyncInfoDictionaries(list->asArray(), 1);
    SV3ChapterTableReader(flattened).enumerateChapterStartTimes([](double) {});
}

void importRequest(std::span<const uint8_t> bytes) {
    auto list = readPropertyList(bytes, nullptr, {32, 1u << 16});
    if (!list.ok())
        return;
    if (auto request = SV3DatabaseImportCoding::decode(*list)) {
        SV3DatabaseImport copy;
        request->copyInto(copy);
        (void)SV3DatabaseImportCoding::encode(request);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        storeData(rest);
        break;
    case 1:
        (void)SVParsedSmartInfoFromData(rest.data(), rest.size());
        break;
    case 2:
        chapters(rest);
        break;
    default:
        importRequest(rest);
        break;
    }
    return 0;
}
