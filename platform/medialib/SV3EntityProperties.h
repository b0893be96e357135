/*
 * Fixed text keys that callers hand to SV3EntityQuery, as properties to read or ordering terms,
 * and that an SV3EntityClass turns into a table and a column, so each string has to match the
 * class's registry entry character for character.
 */
#pragma once

// Property names. A property kept in its entity's own table is named by its column; one kept
// in a joined table by "table.column". The entity class registry resolves both; nothing else
// turns a name into SQL.
namespace platform::medialib {

// Shared by the entity classes: whatever the class calls its key, this name is placed in the key
// column of its own table. Queries already return that key as their first column, so it need not
// be asked for as a property.
inline constexpr const char* SV3EntityPropertyPersistentID = "ROWID";

// Bare names, so these track properties are read straight from the track's own table and add no
// join to a query. A name the class cannot place makes the whole query invalid, not just the one
// column.
inline constexpr const char* SV3TrackPropertyMediaType = "media_type";
inline constexpr const char* SV3TrackPropertyTitle = "title";
inline constexpr const char* SV3TrackPropertyAlbumPersistentID = "album_pid";
inline constexpr const char* SV3TrackPropertyTotalTime = "total_time_ms";
inline constexpr const char* SV3TrackPropertyFileSize = "file_size";
inline constexpr const char* SV3TrackPropertyBaseLocationID = "base_location_id";
inline constexpr const char* SV3TrackPropertyLocation = "location";
inline constexpr const char* SV3TrackPropertyLocationKind = "location_kind";
inline constexpr const char* SV3TrackPropertyRemoteLocationID = "remote_location_id";
inline constexpr const char* SV3TrackPropertyIsOTAPurchased = "is_ota_purchased";
inline constexpr const char* SV3TrackPropertyNeedsRestore = "needs_restore";
inline constexpr const char* SV3TrackPropertyIsStoreRedownloadable = "is_store_redownloadable";
// Not the same property as SV3TrackPropertyCloudInMyLibrary, which is kept in item_store; a change
// to one says nothing about the other.
inline constexpr const char* SV3TrackPropertyInMyLibrary = "in_my_library";
inline constexpr const char* SV3TrackPropertyChapterData = "chapter_data";
// From here the names carry a table. Asking for "item_store.sync_id" adds a LEFT JOIN of
// item_store to the query, so a track without a row there is still returned, with a null value for
// the property.
inline constexpr const char* SV3TrackPropertySyncID = "item_store.sync_id";
inline constexpr const char* SV3TrackPropertyStoreItemID = "item_store.store_item_id";
inline constexpr const char* SV3TrackPropertySubscriptionStoreItemID =
    "item_store.subscription_store_item_id";
inline constexpr const char* SV3TrackPropertyStoreLongtaleID = "item_store.store_longtale_id";
inline constexpr const char* SV3TrackPropertyPurchaseHistoryID = "item_store.purchase_history_id";
inline constexpr const char* SV3TrackPropertyStoreAccountID = "item_store.store_account_id";
inline constexpr const char* SV3TrackPropertyHearthcastID = "item_store.hearthcast_id";
inline constexpr const char* SV3TrackPropertyStoreXID = "item_store.store_xid";
inline constexpr const char* SV3TrackPropertyDownloadIdentifier = "item_store.download_identifier";
inline constexpr const char* SV3TrackPropertyStoreProtectionType =
    "item_store.store_protection_type";
inline constexpr const char* SV3TrackPropertyCloudID = "item_store.cloud_id";
inline constexpr const char* SV3TrackPropertyMatchedID = "item_store.matched_id";
inline constexpr const char* SV3TrackPropertyDesktopID = "item_store.desktop_id";
inline constexpr const char* SV3TrackPropertyCloudStatus = "item_store.cloud_status";
inline constexpr const char* SV3TrackPropertyCloudInMyLibrary = "item_store.cloud_in_my_library";
inline constexpr const char* SV3TrackPropertyIsLocal = "item_store.is_local";
inline constexpr const char* SV3TrackPropertyPodcastExternalGUID =
    "item_store.podcast_external_guid";
// Kept in item_stats, a second joined table. Naming several properties of one table is the normal
// case; the join belongs to the table, not to the property.
inline constexpr const char* SV3TrackPropertyChosenByAutoFill = "item_stats.chosen_by_auto_fill";
inline constexpr const char* SV3TrackPropertyUserRating = "item_stats.user_rating";
inline constexpr const char* SV3TrackPropertyLikedState = "item_stats.liked_state";
inline constexpr const char* SV3TrackPropertyPlayCountUser = "item_stats.play_count_user";
// Every restricted track query tests this property for 1, so it brings in item_stats even when the
// caller asks for nothing from that table.
inline constexpr const char* SV3TrackPropertyHidden = "item_stats.hidden";
// Kept in item_extra. A query that reads title, user_rating and lyrics joins item_stats and
// item_extra beside the track's own table, yet stays one statement.
inline constexpr const char* SV3TrackPropertyGlobalID = "item_extra.global_id";
inline constexpr const char* SV3TrackPropertyPendingSavantChecksum =
    "item_extra.pending_savant_checksum";
inline constexpr const char* SV3TrackPropertyLyricsChecksum = "item_extra.lyrics_checksum";
inline constexpr const char* SV3TrackPropertyLyricsPendingChecksum =
    "item_extra.lyrics_pending_checksum";
inline constexpr const char* SV3TrackPropertyLyrics = "item_extra.lyrics";

// Container names are all bare: each is a column of the container's own table.
inline constexpr const char* SV3ContainerPropertyContainerPersistentId = "container_pid";
inline constexpr const char* SV3ContainerPropertyName = "name";
inline constexpr const char* SV3ContainerPropertyDistinguishedKind = "distinguished_kind";
// The container counterpart of SV3TrackPropertyHidden. Being in the own table, it lets a
// restricted container query filter without a join.
inline constexpr const char* SV3ContainerPropertyIsHidden = "is_hidden";
// Differs from SV3TrackPropertySyncID, "item_store.sync_id", by the table prefix. Use the constant
// of the class being queried, since the two are not interchangeable; the same goes for the desktop
// and hearthcast IDs below.
inline constexpr const char* SV3ContainerPropertySyncId = "sync_id";
inline constexpr const char* SV3ContainerPropertyStoreCloudID = "store_cloud_id";
inline constexpr const char* SV3ContainerPropertyCloudGlobalID = "cloud_global_id";
inline constexpr const char* SV3ContainerPropertyIsSourceRemote = "is_source_remote";
inline constexpr const char* SV3ContainerPropertyIsCurrentDevicePurchasesPlaylist =
    "is_current_device_purchases_playlist";
inline constexpr const char* SV3ContainerPropertyIsContainerTypeActiveTarget =
    "is_container_type_active_target";
inline constexpr const char* SV3ContainerPropertySmartCriteria = "smart_criteria";
inline constexpr const char* SV3ContainerPropertyDesktopID = "desktop_id";
inline constexpr const char* SV3ContainerPropertyHearthcastID = "hearthcast_id";
inline constexpr const char* SV3ContainerPropertyStoreID = "store_id";

// Names for the database metadata entity. No hidden property is tested for this type, so a
// restricted query over it returns the same rows as an unrestricted one.
inline constexpr const char* SV3DatabaseMetadataPrimaryContainerPersistentID =
    "primary_container_pid";
inline constexpr const char* SV3DatabaseMetadataAudioLanguage = "audio_language";
inline constexpr const char* SV3DatabaseMetadataSubtitleLangauge = "subtitle_language";
inline constexpr const char* SV3DatabaseMetadataSavantCUID = "savant_cuid";

} // namespace platform::medialib
