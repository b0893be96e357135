/*
 * Holds the library database's layout as SQL text, together with the fixed table of system
 * playlist names. Nothing here runs a statement: the lists are handed out for a caller to execute,
 * tables before indexes, because an index cannot be created on a table that does not exist. The
 * lists are built on first use and shared by reference afterwards. Other code in the library
 * writes these table and column names into its own SQL, such as the orphan, purge and sort map
 * queries, so a rename here has to be carried through there too.
 */
#include "platform/medialib/SV3Schema.h"

namespace platform::medialib {

// IF NOT EXISTS lets the list run over a file that already has some of the tables: those are
// passed over and the others are added. It looks at the table's name only. A column added to a
// text here therefore appears in newly created tables, while a table that already exists keeps its
// old columns and needs an ALTER TABLE of its own.
const std::vector<std::string>& SV3Schema::createStatements() {
    // A track is spread over item, item_store, item_stats and item_extra, which share item_pid as
    // their key, so each holds at most one row per track. No foreign keys are declared: SQLite
    // will not remove the companion rows or container_item rows when an item row goes, and a track
    // may lack a companion row. Queries that LEFT JOIN those tables then see NULL in spite of the
    // NOT NULL defaults, which is why the purge query wraps is_local and date_played in COALESCE.
    // Unset numbers are 0 and unset texts are '', while the BLOB columns may be NULL.
    static const std::vector<std::string> statements = {
        "CREATE TABLE IF NOT EXISTS item (item_pid INTEGER PRIMARY KEY, media_type INTEGER NOT "
        "NULL DEFAULT 0, title TEXT NOT NULL DEFAULT '', sort_title TEXT NOT NULL DEFAULT '', "
        "album_pid INTEGER NOT NULL DEFAULT 0, artist_pid INTEGER NOT NULL DEFAULT 0, "
        "composer_pid INTEGER NOT NULL DEFAULT 0, genre_pid INTEGER NOT NULL DEFAULT 0, "
        "disc_number INTEGER NOT NULL DEFAULT 0, track_number INTEGER NOT NULL DEFAULT 0, "
        "total_time_ms INTEGER NOT NULL DEFAULT 0, year INTEGER NOT NULL DEFAULT 0, file_size "
        "INTEGER NOT NULL DEFAULT 0, base_location_id INTEGER NOT NULL DEFAULT 0, location TEXT "
        "NOT NULL DEFAULT '', location_kind INTEGER NOT NULL DEFAULT 0, remote_location_id "
        "INTEGER NOT NULL DEFAULT 0, is_ota_purchased INTEGER NOT NULL DEFAULT 0, needs_restore "
        "INTEGER NOT NULL DEFAULT 0, is_store_redownloadable INTEGER NOT NULL DEFAULT 0, "
        "in_my_library INTEGER NOT NULL DEFAULT 0, exclude_from_shuffle INTEGER NOT NULL "
        "DEFAULT 0, chapter_data BLOB, date_created INTEGER NOT NULL DEFAULT 0, date_modified "
        "INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS item_store (item_pid INTEGER PRIMARY KEY, sync_id INTEGER "
        "NOT NULL DEFAULT 0, store_item_id INTEGER NOT NULL DEFAULT 0, "
        "subscription_store_item_id INTEGER NOT NULL DEFAULT 0, store_longtale_id INTEGER NOT "
        "NULL DEFAULT 0, purchase_history_id INTEGER NOT NULL DEFAULT 0, store_account_id "
        "INTEGER NOT NULL DEFAULT 0, hearthcast_id INTEGER NOT NULL DEFAULT 0, store_xid TEXT "
        "NOT NULL DEFAULT '', download_identifier TEXT NOT NULL DEFAULT '', "
        "store_protection_type INTEGER NOT NULL DEFAULT 0, cloud_status INTEGER NOT NULL "
        "DEFAULT 0, cloud_in_my_library INTEGER NOT NULL DEFAULT 0, is_local INTEGER NOT NULL "
        "DEFAULT 0, podcast_external_guid TEXT NOT NULL DEFAULT '', cloud_id INTEGER NOT NULL "
        "DEFAULT 0, matched_id INTEGER NOT NULL DEFAULT 0, desktop_id INTEGER NOT NULL DEFAULT "
        "0)",
        "CREATE TABLE IF NOT EXISTS item_stats (item_pid INTEGER PRIMARY KEY, play_count_user "
        "INTEGER NOT NULL DEFAULT 0, play_count_recent INTEGER NOT NULL DEFAULT 0, "
        "skip_count_user INTEGER NOT NULL DEFAULT 0, skip_count_recent INTEGER NOT NULL DEFAULT "
        "0, user_rating INTEGER NOT NULL DEFAULT 0, liked_state INTEGER NOT NULL DEFAULT 0, "
        "liked_state_changed INTEGER NOT NULL DEFAULT 0, chosen_by_auto_fill INTEGER NOT NULL "
        "DEFAULT 0, date_played INTEGER NOT NULL DEFAULT 0, date_skipped INTEGER NOT NULL "
        "DEFAULT 0, has_been_played INTEGER NOT NULL DEFAULT 0, hidden INTEGER NOT NULL "
        "DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS item_extra (item_pid INTEGER PRIMARY KEY, savant_id INTEGER "
        "NOT NULL DEFAULT 0, pending_savant_checksum INTEGER NOT NULL DEFAULT 0, global_id TEXT "
        "NOT NULL DEFAULT '', lyrics_checksum INTEGER NOT NULL DEFAULT 0, "
        "lyrics_pending_checksum INTEGER NOT NULL DEFAULT 0, lyrics TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS album (album_pid INTEGER PRIMARY KEY, name TEXT NOT NULL "
        "DEFAULT '', sort_name TEXT NOT NULL DEFAULT '', user_rating INTEGER NOT NULL DEFAULT "
        "0, user_rating_is_derived INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS artist (artist_pid INTEGER PRIMARY KEY, name TEXT NOT NULL "
        "DEFAULT '', sort_name TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS composer (composer_pid INTEGER PRIMARY KEY, name TEXT NOT "
        "NULL DEFAULT '', sort_name TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS genre (genre_pid INTEGER PRIMARY KEY, name TEXT NOT NULL "
        "DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS container (container_pid INTEGER PRIMARY KEY, name TEXT NOT "
        "NULL DEFAULT '', distinguished_kind INTEGER NOT NULL DEFAULT 0, container_type "
        "INTEGER NOT NULL DEFAULT 0, is_hidden INTEGER NOT NULL DEFAULT 0, sync_id INTEGER NOT "
        "NULL DEFAULT 0, store_cloud_id INTEGER NOT NULL DEFAULT 0, cloud_global_id TEXT NOT "
        "NULL DEFAULT '', is_source_remote INTEGER NOT NULL DEFAULT 0, "
        "is_current_device_purchases_playlist INTEGER NOT NULL DEFAULT 0, "
        "is_container_type_active_target INTEGER NOT NULL DEFAULT 0, smart_criteria BLOB, "
        "smart_evaluation_order INTEGER NOT NULL DEFAULT 0, smart_is_folder INTEGER NOT NULL "
        "DEFAULT 0, smart_is_dynamic INTEGER NOT NULL DEFAULT 0, smart_is_filtered INTEGER NOT "
        "NULL DEFAULT 0, smart_is_genius INTEGER NOT NULL DEFAULT 0, smart_limit_kind INTEGER "
        "NOT NULL DEFAULT 0, smart_limit_value INTEGER NOT NULL DEFAULT 0, parent_pid INTEGER "
        "NOT NULL DEFAULT 0, desktop_id INTEGER NOT NULL DEFAULT 0, hearthcast_id INTEGER NOT "
        "NULL DEFAULT 0, store_id INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS container_item (container_item_pid INTEGER PRIMARY KEY, "
        "container_pid INTEGER NOT NULL DEFAULT 0, item_pid INTEGER NOT NULL DEFAULT 0, "
        "position INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS artwork (artwork_token TEXT PRIMARY KEY, relative_path TEXT "
        "NOT NULL DEFAULT '', interest_data BLOB)",
        "CREATE TABLE IF NOT EXISTS artwork_token (artwork_token TEXT NOT NULL DEFAULT '', "
        "entity_pid INTEGER NOT NULL DEFAULT 0, entity_type INTEGER NOT NULL DEFAULT 0, "
        "artwork_type INTEGER NOT NULL DEFAULT 0, artwork_source_type INTEGER NOT NULL DEFAULT "
        "0, UNIQUE (artwork_token, entity_pid, entity_type, artwork_type, artwork_source_type))",
        "CREATE TABLE IF NOT EXISTS best_artwork_token (entity_pid INTEGER NOT NULL DEFAULT 0, "
        "entity_type INTEGER NOT NULL DEFAULT 0, artwork_type INTEGER NOT NULL DEFAULT 0, "
        "available_artwork_token TEXT NOT NULL DEFAULT '', fetchable_artwork_token TEXT NOT "
        "NULL DEFAULT '', fetchable_artwork_source_type INTEGER NOT NULL DEFAULT 0, PRIMARY KEY "
        "(entity_pid, entity_type, artwork_type))",
        "CREATE TABLE IF NOT EXISTS entity_revision (revision INTEGER PRIMARY KEY AUTOINCREMENT, "
        "entity_pid INTEGER NOT NULL DEFAULT 0, entity_type INTEGER NOT NULL DEFAULT 0, "
        "deleted INTEGER NOT NULL DEFAULT 0, revision_type INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS savant_metadata (savant_id INTEGER PRIMARY KEY, checksum "
        "INTEGER NOT NULL DEFAULT 0, data BLOB)",
        "CREATE TABLE IF NOT EXISTS savant_similarities (savant_id INTEGER PRIMARY KEY, data "
        "BLOB)",
        "CREATE TABLE IF NOT EXISTS savant_config (id INTEGER PRIMARY KEY, data BLOB, "
        "default_num_results INTEGER NOT NULL DEFAULT 0, min_num_results INTEGER NOT NULL "
        "DEFAULT 0, version INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS db_info (db_pid INTEGER PRIMARY KEY, primary_container_pid "
        "INTEGER NOT NULL DEFAULT 0, audio_language INTEGER NOT NULL DEFAULT 0, "
        "subtitle_language INTEGER NOT NULL DEFAULT 0, savant_cuid TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS db_properties (key TEXT PRIMARY KEY, value)",
        "CREATE TABLE IF NOT EXISTS sort_map (name TEXT PRIMARY KEY, name_order INTEGER NOT NULL "
        "DEFAULT 0, sort_key BLOB)",
        "CREATE TABLE IF NOT EXISTS account (uxid INTEGER PRIMARY KEY, velbin_id TEXT NOT NULL "
        "DEFAULT '')",
    };
    // Some keys carry rules of their own. container_item has its own key, so one track can stand
    // in the same container more than once. best_artwork_token allows one row per entity, entity
    // type and artwork type, whereas artwork_token allows many and refuses only exact repeats.
    // AUTOINCREMENT on entity_revision keeps SQLite from handing out a revision number again after
    // its row is deleted. The value column of db_properties has no declared type, so SQLite stores
    // each value in the type it was bound with.
    return statements;
}

// IF NOT EXISTS compares the index name alone. Changing the columns under an existing name has no
// effect on a file that already has that index; it must be dropped first or the new one given
// another name. None of the indexes is UNIQUE, so two tracks may carry the same store or sync id
// without an insert failing.
const std::vector<std::string>& SV3Schema::indexStatements() {
    // container_item is indexed both ways. (container_pid, position) lets one container's rows be
    // read in order without a separate sort, and (item_pid) serves the NOT EXISTS probes that the
    // orphan and purge queries make for each track. item_by_base_location can serve the range test
    // on base_location_id in the purge query.
    static const std::vector<std::string> statements = {
        "CREATE INDEX IF NOT EXISTS item_by_album ON item (album_pid)",
        "CREATE INDEX IF NOT EXISTS item_by_artist ON item (artist_pid)",
        "CREATE INDEX IF NOT EXISTS item_by_base_location ON item (base_location_id)",
        "CREATE INDEX IF NOT EXISTS item_store_by_sync_id ON item_store (sync_id)",
        "CREATE INDEX IF NOT EXISTS item_store_by_store_item_id ON item_store (store_item_id)",
        // The ids the payload import sources find their tracks by.
        "CREATE INDEX IF NOT EXISTS item_store_by_purchase_history_id ON item_store "
        "(purchase_history_id)",
        "CREATE INDEX IF NOT EXISTS item_store_by_store_longtale_id ON item_store "
        "(store_longtale_id)",
        "CREATE INDEX IF NOT EXISTS item_store_by_subscription_store_item_id ON item_store "
        "(subscription_store_item_id)",
        "CREATE INDEX IF NOT EXISTS item_store_by_hearthcast_id ON item_store (hearthcast_id)",
        "CREATE INDEX IF NOT EXISTS item_extra_by_savant_id ON item_extra (savant_id)",
        "CREATE INDEX IF NOT EXISTS container_item_by_container ON container_item "
        "(container_pid, position)",
        "CREATE INDEX IF NOT EXISTS container_item_by_item ON container_item (item_pid)",
        "CREATE INDEX IF NOT EXISTS container_by_sync_id ON container (sync_id)",
        "CREATE INDEX IF NOT EXISTS artwork_token_by_entity ON artwork_token (entity_pid, "
        "entity_type)",
        "CREATE INDEX IF NOT EXISTS best_artwork_token_by_source ON best_artwork_token "
        "(fetchable_artwork_source_type)",
        "CREATE INDEX IF NOT EXISTS entity_revision_by_entity ON entity_revision (entity_pid)",
    };
    return statements;
}

// The row order matters little, because the lookup scans the whole list, but each kind needs an
// "en" row: that row is the fallback for languages not listed.
const std::vector<SV3Schema::SystemPlaylistName>& SV3Schema::systemPlaylistNames() {
    // Language holds the bare code without a region, since the lookup strips the region before
    // comparing. Both texts point at string literals and stay valid for the life of the program.
    static const std::vector<SystemPlaylistName> names = {
        {1, "en", "Purchased"},
        {1, "de", "Gekauft"},
        {1, "fr", "Achats"},
        {2, "en", "Recently Added"},
        {2, "de", "Zuletzt hinzugefügt"},
        {2, "fr", "Ajouts récents"},
        {3, "en", "Top Rated"},
        {3, "de", "Am besten bewertet"},
        {3, "fr", "Les mieux notés"},
        {4, "en", "Recently Played"},
        {4, "de", "Zuletzt gespielt"},
        {4, "fr", "Écoutés récemment"},
    };
    return names;
}

// Scans the table once, returning at the first row that matches both kind and language and
// remembering the English row on the way. Kind 2 with "de-AT" gives "Zuletzt hinzugefügt", and
// kind 2 with "es" gives "Recently Added". A kind that is not in the table gives an empty string.
std::string SV3Schema::systemPlaylistName(int64_t distinguishedKind, const std::string& language) {
    // Cuts at the first "-" or "_", so "fr-CA" and "fr_CA" both become "fr". Without a separator
    // find_first_of returns npos and substr keeps the whole text. Case is not folded: "DE" matches
    // no row and falls back to English.
    const std::string base = language.substr(0, language.find_first_of("-_"));
    const char* english = nullptr;
    for (const auto& row : systemPlaylistNames()) {
        if (row.distinguishedKind != distinguishedKind)
            continue;
        if (base == row.language)
            return row.name;
        // One side has to be a std::string, since == between two char pointers would compare
        // addresses instead of text.
        if (std::string("en") == row.language)
            english = row.name;
    }
    // Still null when no row had this kind; building a std::string from a null pointer is
    // undefined, hence the test.
    return english ? english : "";
}

} // namespace platform::medialib
