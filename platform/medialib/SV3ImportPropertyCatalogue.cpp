/*
 * Maps import property keys to the table and column that store them, and lists separately the keys
 * that are deliberately not stored. Both lists are constant arrays in ascending key order, which
 * the binary searches in the lookups need. The import session walks the rows to build its column
 * lists and SQL, and item logging looks up single keys to choose a getter. No key stands in both
 * lists, and a key in neither is unknown.
 */
#include "platform/medialib/SV3ImportPropertyCatalogue.h"

#include <algorithm>

namespace platform::medialib {

namespace {

// Short names that keep the table one row to a line. The entity decides whether the session writes
// a row's column for tracks or for playlists; a row reaches just one of the two.
constexpr auto T = SV3ImportEntity::Track;
constexpr auto C = SV3ImportEntity::Container;
// The kind must agree with the getter that the items answer for the key. It also decides what a
// complete item's missing value resets the column to: 0 for Int, an empty string for Str and an
// empty Value for Dat.
constexpr auto Int = SV3ImportValueKind::Integer;
constexpr auto Str = SV3ImportValueKind::String;
constexpr auto Dat = SV3ImportValueKind::Data;
// Marks the playlist members. The session leaves such a row out of its column list and rewrites
// the rows of container_item instead, so the column named there is not part of the generated
// statements.
constexpr auto List = SV3ImportValueKind::TrackList;

// In key order. Keys sharing a column are written from the first of them with a value.
constexpr SV3ImportPropertyRow kRows[] = {
    {0x1000001, T, "item", "media_type", Int},
    {0x1000015, T, "item", "disc_number", Int},
    {0x1000016, T, "item", "track_number", Int},
    {0x100001a, T, "item", "exclude_from_shuffle", Int},
    {0x100001d, T, "item", "in_my_library", Int},
    {0x100001f, T, "item", "date_created", Int},
    {0x2000001, T, "item", "title", Str},
    {0x2000002, T, "item", "sort_title", Str},
    {0x2000005, T, "item", "total_time_ms", Int},
    {0x2000006, T, "item", "year", Int},
    {0x2000008, T, "item", "file_size", Int},
    {0x200000b, T, "item", "date_modified", Int},
    {0x200000c, T, "item", "media_type", Int},
    {0x2000011, T, "item_extra", "savant_id", Int},
    {0x200001a, T, "item", "location_kind", Int},
    {0x5000001, T, "item_stats", "user_rating", Int},
    {0x5000004, T, "item_stats", "play_count_user", Int},
    {0x5000005, T, "item_stats", "play_count_recent", Int},
    {0x5000006, T, "item_stats", "has_been_played", Int},
    {0x5000007, T, "item_stats", "date_played", Int},
    {0x5000008, T, "item_stats", "date_skipped", Int},
    {0x5000009, T, "item_stats", "date_played", Int},
    {0x500000b, T, "item_stats", "skip_count_user", Int},
    {0x500000c, T, "item_stats", "skip_count_recent", Int},
    {0x500000f, T, "item_stats", "hidden", Int},
    {0x5000010, T, "item_stats", "chosen_by_auto_fill", Int},
    {0x5000011, T, "item_stats", "liked_state", Int},
    {0x5000012, T, "item_stats", "liked_state_changed", Int},
    {0x6000001, T, "item_store", "store_item_id", Int},
    {0x6000006, T, "item_store", "purchase_history_id", Int},
    {0x6000009, T, "item_store", "store_longtale_id", Int},
    {0x600000b, T, "item_store", "cloud_status", Int},
    {0x600000c, T, "item_store", "sync_id", Int},
    {0x600000d, T, "item_store", "hearthcast_id", Int},
    {0x6000010, T, "item_store", "store_account_id", Int},
    {0x6000013, T, "item_store", "store_protection_type", Int},
    {0x600001a, T, "item_store", "podcast_external_guid", Str},
    {0x600001d, T, "item_store", "store_xid", Str},
    {0x6000029, T, "item_store", "subscription_store_item_id", Int},
    {0x6000032, T, "item", "in_my_library", Int},
    {0x6000033, T, "item_store", "cloud_in_my_library", Int},
    {0x8000001, T, "item", "chapter_data", Dat},
    {0x9000002, T, "item_extra", "lyrics_checksum", Int},
    {0xa00000d, T, "item", "location", Str},
    {0xa00000f, T, "item", "album_pid", Int},
    {0xa000010, T, "item", "artist_pid", Int},
    {0xa000012, T, "item", "composer_pid", Int},
    {0xa000013, T, "item", "genre_pid", Int},
    {0xb000002, C, "container", "sync_id", Int},
    {0xb000003, C, "container", "distinguished_kind", Int},
    {0xb000008, C, "container", "name", Str},
    {0xb000010, C, "container", "parent_pid", Int},
    {0xb000013, C, "container", "is_hidden", Int},
    {0xb000014, C, "container", "smart_evaluation_order", Int},
    {0xb000015, C, "container", "smart_is_folder", Int},
    {0xb000016, C, "container", "smart_is_dynamic", Int},
    {0xb000017, C, "container", "smart_is_filtered", Int},
    {0xb000018, C, "container", "smart_is_genius", Int},
    {0xb00001b, C, "container", "smart_limit_kind", Int},
    {0xb00001d, C, "container", "smart_limit_value", Int},
    {0xb00001f, C, "container", "smart_criteria", Dat},
    {0xb000020, C, "container", "store_cloud_id", Int},
    {0xb000026, C, "container", "container_type", Int},
    {0xb000029, C, "container", "cloud_global_id", Str},
    {0xd000001, C, "container_item", "item_pid", List},
};

// Answered by some item, kept nowhere in the library.
constexpr SVImportPropertyKey kIgnored[] = {
    0x1000000, 0x1000002, 0x1000014, 0x1000017, 0x1000018, 0x1000019, 0x100001b, 0x100001c,
    0x100001e, 0x1000020, 0x1000021, 0x2000003, 0x2000004, 0x2000007, 0x2000009, 0x200000a,
    0x200000d, 0x200000e, 0x200000f, 0x2000010, 0x2000012, 0x2000013, 0x2000014, 0x2000015,
    0x2000016, 0x2000017, 0x2000018, 0x2000019, 0x200001b, 0x200001c, 0x200001d, 0x200001e,
    0x200001f, 0x2000020, 0x2000021, 0x3000001, 0x3000002, 0x3000003, 0x3000004, 0x3000005,
    0x3000006, 0x3000007, 0x3000008, 0x3000009, 0x300000a, 0x300000b, 0x300000c, 0x300000d,
    0x300000e, 0x300000f, 0x3000010, 0x3000011, 0x3000012, 0x3000013, 0x3000014, 0x4000000,
    0x4000001, 0x4000005, 0x5000002, 0x5000003, 0x500000a, 0x500000d, 0x500000e, 0x5000013,
    0x6000002, 0x6000003, 0x6000004, 0x6000005, 0x6000007, 0x6000008, 0x600000a, 0x600000e,
    0x600000f, 0x6000011, 0x6000012, 0x6000014, 0x6000015, 0x6000016, 0x6000017, 0x6000018,
    0x6000019, 0x600001b, 0x600001c, 0x600001e, 0x600001f, 0x6000020, 0x6000021, 0x6000022,
    0x6000023, 0x6000024, 0x6000025, 0x6000026, 0x6000027, 0x6000028, 0x600002a, 0x600002b,
    0x600002c, 0x600002d, 0x600002e, 0x600002f, 0x6000030, 0x6000031, 0x6000034, 0x6000035,
    0x6000036, 0x7000001, 0x7000002, 0x7000003, 0x7000004, 0x7000005, 0x7000006, 0x7000007,
    0x7000008, 0x7000009, 0x700000a, 0x700000b, 0x700000c, 0x700000d, 0x700000e, 0x700000f,
    0x7000010, 0x7000011, 0x7000012, 0x7000013, 0x7000014, 0x7000015, 0x7000016, 0x7000017,
    0x7000018, 0x7000019, 0x700001a, 0x700001b, 0x700001c, 0x700001d, 0x700001e, 0x700001f,
    0x9000001, 0x9000003, 0x9000004, 0xa000000, 0xa000001, 0xa000002, 0xa000003, 0xa000004,
    0xa000005, 0xa000006, 0xa000007, 0xa000008, 0xa000009, 0xa00000a, 0xa00000b, 0xa00000c,
    0xa00000e, 0xa000011, 0xa000014, 0xa000015, 0xa000016, 0xa000017, 0xa000018, 0xa000019,
    0xa00001a, 0xa00001b, 0xa00001c, 0xb000000, 0xb000001, 0xb000004, 0xb000005, 0xb000006,
    0xb000007, 0xb000009, 0xb00000a, 0xb00000b, 0xb00000c, 0xb00000d, 0xb00000e, 0xb00000f,
    0xb000011, 0xb000012, 0xb000019, 0xb00001a, 0xb00001c, 0xb00001e, 0xb000021, 0xb000022,
    0xb000023, 0xb000024, 0xb000025, 0xb000027, 0xb000028, 0xb00002a, 0xb00002b, 0xb00002c,
    0xb00002d, 0xb00002e, 0xb00002f, 0xb000030, 0xb000031, 0xb000032, 0xb000033, 0xb000034,
    0xb000035, 0xb000036, 0xb000037, 0xb000038, 0xb000039, 0xb00003a, 0xb00003b, 0xb00003c,
    0xb00003d, 0xb00003e, 0xb00003f, 0xb000040, 0xb000042, 0xb000043, 0xb000044, 0xb000045,
    0xb000046, 0xb000047, 0xb000048, 0xb000049, 0xb00004a, 0xb00004b, 0xb00004c, 0xb00004d,
    0xc000000, 0xc000001, 0xc000002, 0xc000003, 0xd000000, 0xd000002, 0xd000003, 0xd000004,
};

} // namespace

// The order of the rows carries meaning beyond the search. Three columns have two keys each:
// media_type (0x1000001, 0x200000c), in_my_library (0x100001d, 0x6000032) and date_played
// (0x5000007, 0x5000009). The session asks for the lower key first, so an item with values for
// both 0x5000007 and 0x5000009 has date_played written from 0x5000007, and 0x5000009 counts only
// when the first is absent.
std::span<const SV3ImportPropertyRow> SV3ImportPropertyCatalogue::rows() {
    // The session puts the table and column names into SQL text as they stand, without quoting, so
    // they must be plain identifiers of the library's schema. The span points at constant data
    // that lives as long as the program.
    return kRows;
}

// A key that gains a column must leave this list when its row is added, or both lookups would
// claim it.
std::span<const SVImportPropertyKey> SV3ImportPropertyCatalogue::ignoredKeys() {
    return kIgnored;
}

// The result points into the constant table, so callers may keep it and must not free it. Null
// alone does not tell an ignored key from an unknown one; isIgnored settles that. For 0x1000002 it
// is true, while 0xb000041 is in neither list.
const SV3ImportPropertyRow* SV3ImportPropertyCatalogue::rowForKey(SVImportPropertyKey key) {
    // Finds the first row whose key is not below the wanted one. A row added out of order would
    // make this miss keys that are present, without an error.
    auto it = std::lower_bound(
        std::begin(kRows), std::end(kRows), key,
        [](const SV3ImportPropertyRow& r, SVImportPropertyKey k) { return r.key < k; });
    // The search stops at a neighbour when the key is absent: 0x1000002 lands on the row of
    // 0x1000015, and the comparison turns that into null. A key above 0xd000001 lands on the end,
    // which must be ruled out before the row is read.
    return it != std::end(kRows) && it->key == key ? &*it : nullptr;
}

bool SV3ImportPropertyCatalogue::isIgnored(SVImportPropertyKey key) {
    // Relies on the ascending order of the list in the same way. False means only that the key is
    // not listed here; it may be stored or unknown.
    return std::binary_search(std::begin(kIgnored), std::end(kIgnored), key);
}

} // namespace platform::medialib
