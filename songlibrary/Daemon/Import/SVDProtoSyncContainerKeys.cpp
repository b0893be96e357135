/*
 * Maps each playlist property key to a row of small functions that compute its value and its
 * presence from an item. The table is assembled from the rows that read the item and the rows for
 * keys that are known but carry nothing, then sorted once so that find can use a binary search.
 * Rows hold no item state; the item is passed in on each call. A row has at most one getter, and
 * its position in the initializer decides which typed read it serves: string second, integer
 * third, data fifth, with the presence test last.
 */
#include "songlibrary/Daemon/Import/SVDProtoSyncContainerKeys.h"

#include "platform/dispatch/Clock.h"
#include "platform/medialib/SV3Container.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncContainerImportItem.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace songvaultd {

namespace {

using platform::medialib::SV3CPPDataRef;
using Item = SVDProtoSyncContainerImportItem;
using Row = SVDProtoSyncContainerKeys::Row;
using Text = std::optional<std::string>;

// part names an accessor of the item, playlist or smartInfo, and Field is pasted after "has", so
// its spelling must match the message's method: EvaluationOrder becomes hasEvaluationOrder(). A
// null part counts as absent.
#define SVD_PRESENT(part, Field) [](const Item& i) { return i.part() && i.part()->has##Field(); }
// field and Field are the same name in two spellings, one for the getter and one for the presence
// test. A null part reads as 0, so only the presence test tells a missing value from a real 0.
#define SVD_INT(key, part, field, Field)                                                           \
    Row {                                                                                          \
        key, nullptr,                                                                              \
            [](const Item& i) -> int64_t { return i.part() ? int64_t(i.part()->field()) : 0; },    \
            nullptr, nullptr, SVD_PRESENT(part, Field)                                             \
    }
// As with integers, a null part is handled here; it yields an empty optional, which getStringValue
// turns into a default value.
#define SVD_STR(key, part, field, Field)                                                           \
    Row {                                                                                          \
        key, [](const Item& i) -> Text { return i.part() ? i.part()->field() : Text(); }, nullptr, \
            nullptr, nullptr, SVD_PRESENT(part, Field)                                             \
    }
// The members left out are null, so hasValue is false, while a string read finds a getter and does
// not count as an unknown key.
#define SVD_NO_STR(key)                                                                            \
    Row {                                                                                          \
        key, [](const Item&) { return Text(); }                                                    \
    }
// The integer counterpart: reads give 0 and hasValue is false.
#define SVD_NO_INT(key)                                                                            \
    Row {                                                                                          \
        key, nullptr, [](const Item&) -> int64_t { return 0; }                                     \
    }
// With no getter at all, hasValue quietly answers false, but any typed read still ends in the
// unknown key assertion.
#define SVD_NEVER(key)                                                                             \
    Row {                                                                                          \
        key                                                                                        \
    }

// Presence test for rows whose value is delivered even when it is 0.
bool always(const Item&) {
    return true;
}

// Evaluated at each read, so two reads of the same item can differ. Its row has no presence test,
// so hasValue reports the key as absent although the getter works.
int64_t librarySecondsNow() {
    const auto unix = std::chrono::duration_cast<std::chrono::seconds>(
        platform::Clock::wallNow().time_since_epoch());
    // Shifts the zero point of the clock: a count of 978307260 seconds gives 60. Whole seconds of
    // this size are exact in a double, so the cast back loses nothing.
    return int64_t(double(unix.count()) - double(978307200));
}

// Null stands for no criteria, whether the playlist is not smart or its info lacks them.
SV3CPPDataRef smartCriteria(const Item& i) {
    if (!i.smartInfo() || !i.smartInfo()->smartCriteria())
        return nullptr;
    const auto& bytes = *i.smartInfo()->smartCriteria();
    return platform::medialib::SV3MakeCPPData(bytes.data(), bytes.size(), true);
}

// Packs the resolved member ids as raw 64-bit integers in host byte order, so three known tracks
// give 24 bytes. A playlist without items gives null, but one whose items are all unknown to the
// library still goes on to build data of size 0.
SV3CPPDataRef trackList(const Item& i) {
    if (!i.playlist() || !i.playlist()->hasItems())
        return nullptr;
    const auto& ids = i.trackSyncIds();
    return platform::medialib::SV3MakeCPPData(reinterpret_cast<const uint8_t*>(ids.data()),
                                              ids.size() * sizeof(int64_t), false);
}

// Lists the keys that read something from the item. The order here is free because sortedRows
// sorts the result, but a key must appear only once across this list and addKnownWithoutValue.
std::vector<Row> playlistRows() {
    return {
        Row{0xb000001, nullptr, [](const Item& i) -> int64_t { return i.getPersistentID(); },
            nullptr, nullptr, always},
        Row{0xb000002, nullptr, [](const Item& i) -> int64_t { return i.syncIdentifier(); },
            nullptr, nullptr, always},
        SVD_INT(0xb000003, playlist, distinguishedKind, DistinguishedKind),
        SVD_INT(0xb000004, playlist, creationDateTime, CreationDateTime),
        SVD_INT(0xb000005, playlist, modificationDateTime, ModificationDateTime),
        SVD_INT(0xb000006, playlist, lastPlayedDateTime, LastPlayedDateTime),
        SVD_STR(0xb000008, playlist, name, Name),
        SVD_STR(0xb00000a, playlist, playlistDescription, PlaylistDescription),
        SVD_INT(0xb00000b, playlist, owner, Owner),
        SVD_INT(0xb00000c, playlist, editable, Editable),
        SVD_INT(0xb00000d, playlist, playCount, PlayCount),
        Row{0xb00000f, nullptr,
            [](const Item& i) -> int64_t { return i.playlist() ? i.playlist()->likedState() : 0; },
            nullptr, nullptr,
            [](const Item& i) { return i.playlist() && i.playlist()->likedState() != 0; }},
        Row{0xb000010, nullptr,
            [](const Item& i) -> int64_t {
                // Presence follows the playlist's own field, not the lookup, so a parent unknown
                // to the library is present with the value 0.
                return i.playlist() ? i.syncIdFor(i.playlist()->parentIdentifier()) : 0;
            },
            nullptr, nullptr, SVD_PRESENT(playlist, ParentIdentifier)},
        SVD_INT(0xb000013, playlist, hidden, Hidden),
        SVD_INT(0xb000014, smartInfo, evaluationOrder, EvaluationOrder),
        Row{0xb000015, nullptr,
            [](const Item& i) -> int64_t {
                // Reduces the type to a flag: type 4 gives 1, any other gives 0, and both count as
                // present once the type is set. The raw type has its own key, 0xb000026.
                return i.playlist() && i.playlist()->type() == 4 ? 1 : 0;
            },
            nullptr, nullptr, SVD_PRESENT(playlist, Type)},
        SVD_INT(0xb000016, smartInfo, dynamic, Dynamic),
        SVD_INT(0xb000017, smartInfo, filtered, Filtered),
        SVD_INT(0xb000018, smartInfo, savant, Savant),
        SVD_INT(0xb000019, smartInfo, enabledItemsOnly, EnabledItemsOnly),
        SVD_INT(0xb00001a, smartInfo, limited, Limited),
        SVD_INT(0xb00001b, smartInfo, limitKind, LimitKind),
        SVD_INT(0xb00001c, smartInfo, limitOrder, LimitOrder),
        SVD_INT(0xb00001d, smartInfo, limitValue, LimitValue),
        SVD_INT(0xb00001e, smartInfo, reverseLimitOrder, ReverseLimitOrder),
        Row{0xb00001f, nullptr, nullptr, nullptr, smartCriteria,
            SVD_PRESENT(smartInfo, SmartCriteria)},
        SVD_INT(0xb000020, playlist, storeId, StoreId),
        Row{0xb000021, nullptr,
            [](const Item& i) -> int64_t {
                // The stream's sort type is translated to the library's track order; the direction
                // travels separately under 0xb000022.
                return i.playlist()
                           ? platform::medialib::SV3Container::trackOrderFromProtocolSortType(
                                 i.playlist()->sortType())
                           : 0;
            },
            nullptr, nullptr, SVD_PRESENT(playlist, SortType)},
        SVD_INT(0xb000022, playlist, reversedSorting, ReversedSorting),
        Row{0xb000025, nullptr,
            [](const Item& i) -> int64_t {
                // Paired with the always test, so a source type of 0 is delivered too and not
                // treated as missing.
                return i.playlist() ? i.playlist()->remoteSourceType() : 0;
            },
            nullptr, nullptr, always},
        SVD_INT(0xb000026, playlist, type, Type),
        Row{0xb000028, nullptr, [](const Item&) { return librarySecondsNow(); }},
        SVD_STR(0xb000029, playlist, cloudGlobalId, CloudGlobalId),
        SVD_STR(0xb00002a, playlist, subscriberURL, SubscriberURL),
        SVD_INT(0xb00002b, playlist, shared, Shared),
        SVD_INT(0xb00002c, playlist, visible, Visible),
        SVD_INT(0xb00002e, playlist, authorStoreId, AuthorStoreId),
        SVD_STR(0xb00002f, playlist, authorDisplayName, AuthorDisplayName),
        SVD_STR(0xb000030, playlist, authorStoreURL, AuthorStoreURL),
        SVD_INT(0xb000031, playlist, minRefreshInterval, MinRefreshInterval),
        Row{0xb000032, nullptr,
            [](const Item& i) -> int64_t {
                // The value is the flag itself, not the time: it is 1 exactly when the presence
                // test holds.
                return i.playlist() && i.playlist()->hasCloudLastUpdateTime() ? 1 : 0;
            },
            nullptr, nullptr, SVD_PRESENT(playlist, CloudLastUpdateTime)},
        SVD_INT(0xb000033, playlist, subscriberCount, SubscriberCount),
        SVD_INT(0xb000034, playlist, subscriberPlayCount, SubscriberPlayCount),
        SVD_INT(0xb000035, playlist, subscriberLikedCount, SubscriberLikedCount),
        SVD_INT(0xb000036, playlist, cloudIsSubscribed, CloudIsSubscribed),
        SVD_INT(0xb000037, playlist, cloudIsCuratorPlaylist, CloudIsCuratorPlaylist),
        SVD_STR(0xb000043, playlist, externalVendorIdentifier, ExternalVendorIdentifier),
        SVD_STR(0xb000044, playlist, externalVendorDisplayName, ExternalVendorDisplayName),
        SVD_STR(0xb000045, playlist, externalVendorTag, ExternalVendorTag),
        SVD_INT(0xb000046, playlist, externalVendorPlaylist, ExternalVendorPlaylist),
        SVD_INT(0xb000047, playlist, cloudIsSharingDisabled, CloudIsSharingDisabled),
        SVD_STR(0xb000048, playlist, cloudVersionHash, CloudVersionHash),
        SVD_STR(0xb00004a, playlist, artworkId, ArtworkId),
        SVD_STR(0xb00004b, playlist, authorHandle, AuthorHandle),
        SVD_STR(0xb00004c, playlist, cloudUniversalLibraryId, CloudUniversalLibraryId),
        Row{0xc000001, nullptr,
            [](const Item& i) -> int64_t {
                // Resolved like the parent: a seed track the library does not know is present with
                // the value 0.
                return i.playlist() ? i.syncIdFor(i.playlist()->savantSeedTrackIdentifier()) : 0;
            },
            nullptr, nullptr, SVD_PRESENT(playlist, SavantSeedTrackIdentifier)},
        Row{0xd000001, nullptr, nullptr, nullptr, trackList, SVD_PRESENT(playlist, Items)},
        SVD_STR(0xd000002, playlist, secondaryArtworkId, SecondaryArtworkId),
        SVD_INT(0xd000003, playlist, secondaryArtworkSourceType, SecondaryArtworkSourceType),
    };
}

// Adds the keys that are recognised but have nothing to read from a playlist. Without these rows,
// asking for one of them would be reported as an unknown key.
void addKnownWithoutValue(std::vector<Row>& rows) {
    for (uint32_t key : {0xb000007u, 0xb00000eu, 0xb000011u, 0xb000012u, 0xb000024u, 0xb000027u,
                         0xb000038u, 0xb00003au, 0xb00003bu, 0xb00003cu, 0xb00003du, 0xb00003eu,
                         0xb000040u, 0xb000041u, 0xb000042u, 0xb000049u, 0xc000002u})
        rows.push_back(SVD_NO_INT(key));
    // Kept apart from the loop because this key is read as a string; an integer row would send a
    // string read to the assertion.
    rows.push_back(SVD_NO_STR(0xb00003fu));
    // Known to the presence test alone.
    rows.push_back(SVD_NEVER(0xb000009u));
}

std::vector<Row> sortedRows() {
    auto rows = playlistRows();
    addKnownWithoutValue(rows);
    // The binary search in find depends on this order. The sort is not stable, so with a duplicate
    // key it would be unspecified which row is found.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    return rows;
}

} // namespace

const SVDProtoSyncContainerKeys::Row*
SVDProtoSyncContainerKeys::find(platform::medialib::SVImportPropertyKey key) {
    // Built on the first call and never changed afterwards, so returned row pointers stay valid
    // for the rest of the run.
    static const std::vector<Row> rows = sortedRows();
    auto it = std::lower_bound(rows.begin(), rows.end(), key,
                               [](const Row& row, uint32_t k) { return row.key < k; });
    // lower_bound gives the first key not below the one sought, so equality must be checked:
    // 0xb000023 has no row, the search stops at 0xb000024, and the result is null.
    return it != rows.end() && it->key == key ? &*it : nullptr;
}

} // namespace songvaultd
