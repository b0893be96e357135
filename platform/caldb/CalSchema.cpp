/*
 * Describes the database's tables twice: as typed column lists for code that walks them, and as
 * the SQL text that creates them. The two must be kept in step by hand, as nothing here compares
 * them. ROWID stands only in the SQL, so a column index does not count it. CalSqlite::open runs
 * the schema text first and then adds the upgrade columns. Property, ChangeLog and ChangeClient
 * have no column list, so tableInfo cannot describe them.
 */
#include "platform/caldb/CalSchema.h"

namespace platform::caldb {

namespace {

using K = ColumnKind;

// The kind decides how CalSqlite::Statement::value reads a cell: Bool, Int and Ref are all INTEGER
// in the SQL, but a Bool cell of 1 comes back as true and an Int cell of 1 as the number 1. A NULL
// cell comes back as a null value whatever its kind.
constexpr Column kStoreColumns[] = {
    {"name", K::Text},
    {"default_alarm_offset", K::Int},
    {"type", K::Int},
    {"enabled", K::Bool},
    {"is_facebook", K::Bool},
    {"uses_self_attendee", K::Bool},
    {"constraints_path", K::Text},
    {"external_id", K::Text},
    {"external_mod_tag", K::Text},
    {"creator_bundle_id", K::Text},
    {"creator_cs_identity", K::Text},
    {"account_persistent_id", K::Text},
    {"supports_shared_calendars", K::Bool},
    {"allows_tasks", K::Bool},
    {"allows_events", K::Bool},
    {"allows_cal_add_delete_modify", K::Bool},
    {"only_creator_can_modify", K::Bool},
    {"snooze_requires_detach", K::Bool},
    {"supports_alarm_ack_date", K::Bool},
};

// The order matches the CREATE TABLE text, with type last in both, where ALTER TABLE also puts it
// in an older file. A new column needs a line here, one in the SQL and one in kUpgrades, or files
// made before it would lack it and statements naming it would fail to prepare.
constexpr Column kCalendarColumns[] = {
    {"store_id", K::Ref},
    {"UUID", K::Text},
    {"title", K::Text},
    {"entity_mask", K::Int},
    {"is_read_only", K::Bool},
    {"is_hidden", K::Bool},
    {"is_immutable", K::Bool},
    {"is_inbox", K::Bool},
    {"is_notifications_collection", K::Bool},
    {"is_sharing_invitation", K::Bool},
    {"is_subscribed", K::Bool},
    {"is_holiday_subscribed", K::Bool},
    {"is_family", K::Bool},
    {"is_ignoring_event_alerts", K::Bool},
    {"is_ignoring_shared_notifications", K::Bool},
    {"is_scheduling_prohibited", K::Bool},
    {"is_default_for_store", K::Bool},
    {"digest", K::Blob},
    {"symbolic_color_name", K::Text},
    {"color_string", K::Text},
    {"display_order", K::Int},
    {"sharing_status", K::Int},
    {"shared_owner_name", K::Text},
    {"shared_owner_address", K::Text},
    {"sharing_invitation_response", K::Int},
    {"published_url", K::Text},
    {"can_be_published", K::Bool},
    {"can_be_shared", K::Bool},
    {"is_published", K::Bool},
    {"external_id", K::Text},
    {"external_identification_tag", K::Text},
    {"sync_token", K::Text},
    {"external_mod_tag", K::Text},
    {"external_rep", K::Blob},
    {"invitation_status", K::Int},
    {"has_been_alerted", K::Bool},
    {"notes", K::Text},
    {"subcal_account_id", K::Text},
    {"push_key", K::Text},
    {"self_identity_display_name", K::Text},
    {"self_identity_email", K::Text},
    {"self_identity_address", K::Text},
    {"self_identity_first_name", K::Text},
    {"self_identity_last_name", K::Text},
    {"owner_identity_display_name", K::Text},
    {"owner_identity_email", K::Text},
    {"owner_identity_address", K::Text},
    {"owner_identity_first_name", K::Text},
    {"owner_identity_last_name", K::Text},
    {"type", K::Text}, // "caldav", "urlsubscribe", ...
};

// The dates are Real and keep fractions of a second. One left NULL reads back as a null value,
// which differs from 0, itself a valid number.
constexpr Column kCalendarItemColumns[] = {
    {"entity_type", K::Int},
    {"calendar_id", K::Ref},
    {"unique_identifier", K::Text},
    {"summary", K::Text},
    {"location", K::Text},
    {"start_date", K::Real},
    {"end_date", K::Real},
    {"all_day", K::Bool},
    {"start_tz", K::Text},
    {"rrule", K::Text},
    {"master_id", K::Ref},
    {"original_start_date", K::Real},
    {"is_phantom_master", K::Bool},
    {"status", K::Int},
    {"invitation_status", K::Int},
    {"invitation_changed_props", K::Int},
    {"external_id", K::Text},
    {"completion_date", K::Real},
    {"extra_properties", K::Text},
};

// item_id ties a row to its item by number only: the SQL declares no foreign key, so SQLite
// neither checks the number nor removes these rows along with the item.
constexpr Column kParticipantColumns[] = {
    {"item_id", K::Ref},
    {"role", K::Int},
    {"email", K::Text},
    {"address", K::Text},
    {"status", K::Int},
    {"is_self", K::Bool},
};

// trigger_offset is Real, unlike Store's default_alarm_offset, which is Int, so a fraction
// survives reading here and would be dropped there.
constexpr Column kAlarmColumns[] = {
    {"item_id", K::Ref},
    {"external_id", K::Text},
    {"has_location", K::Bool},
    {"trigger_offset", K::Real},
};

// One row, made with the file.
constexpr Column kSettingsColumns[] = {
    {"default_task_calendar_id", K::Ref},
    {"default_event_calendar_id", K::Ref},
    {"default_local_calendar_id", K::Ref},
    {"local_store_id", K::Ref},
    {"show_declined_events", K::Bool},
    {"alert_invitee_declines", K::Bool},
};

// tableInfo indexes this array by the enum's value, so the rows must stand in the order of
// TableId: Calendar is 1 and has to be the second row. A different order would hand out another
// table's columns without any error.
constexpr TableInfo kTables[] = {
    {TableId::Store, "Store", kStoreColumns},
    {TableId::Calendar, "Calendar", kCalendarColumns},
    {TableId::CalendarItem, "CalendarItem", kCalendarItemColumns},
    {TableId::Participant, "Participant", kParticipantColumns},
    {TableId::Alarm, "Alarm", kAlarmColumns},
    {TableId::Settings, "Settings", kSettingsColumns},
};

// Runs on each open, not just for a new file, so every statement needs IF NOT EXISTS. A table that
// is already there is left as it is, even when its column list here has grown; kUpgrades fills
// that gap. An index on an upgraded column cannot go in this text: it runs before the upgrades, so
// on an older file the index would name a missing column and the open would fail.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS Store (ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT, default_alarm_offset INTEGER, type INTEGER, enabled INTEGER, is_facebook INTEGER,
  uses_self_attendee INTEGER, constraints_path TEXT, external_id TEXT, external_mod_tag TEXT,
  creator_bundle_id TEXT, creator_cs_identity TEXT, account_persistent_id TEXT,
  supports_shared_calendars INTEGER, allows_tasks INTEGER, allows_events INTEGER,
  allows_cal_add_delete_modify INTEGER, only_creator_can_modify INTEGER,
  snooze_requires_detach INTEGER, supports_alarm_ack_date INTEGER);
CREATE TABLE IF NOT EXISTS Calendar (ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
  store_id INTEGER, UUID TEXT, title TEXT, entity_mask INTEGER,
  is_read_only INTEGER, is_hidden INTEGER, is_immutable INTEGER, is_inbox INTEGER,
  is_notifications_collection INTEGER, is_sharing_invitation INTEGER, is_subscribed INTEGER,
  is_holiday_subscribed INTEGER, is_family INTEGER, is_ignoring_event_alerts INTEGER,
  is_ignoring_shared_notifications INTEGER, is_scheduling_prohibited INTEGER,
  is_default_for_store INTEGER, digest BLOB, symbolic_color_name TEXT, color_string TEXT,
  display_order INTEGER, sharing_status INTEGER, shared_owner_name TEXT,
  shared_owner_address TEXT, sharing_invitation_response INTEGER, published_url TEXT,
  can_be_published INTEGER, can_be_shared INTEGER, is_published INTEGER, external_id TEXT,
  external_identification_tag TEXT, sync_token TEXT, external_mod_tag TEXT, external_rep BLOB,
  invitation_status INTEGER, has_been_alerted INTEGER, notes TEXT, subcal_account_id TEXT,
  push_key TEXT, self_identity_display_name TEXT, self_identity_email TEXT,
  self_identity_address TEXT, self_identity_first_name TEXT, self_identity_last_name TEXT,
  owner_identity_display_name TEXT, owner_identity_email TEXT, owner_identity_address TEXT,
  owner_identity_first_name TEXT, owner_identity_last_name TEXT, type TEXT);
CREATE INDEX IF NOT EXISTS CalendarByStore ON Calendar(store_id);
CREATE INDEX IF NOT EXISTS CalendarByUUID ON Calendar(UUID);
CREATE TABLE IF NOT EXISTS CalendarItem (ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
  entity_type INTEGER, calendar_id INTEGER, unique_identifier TEXT, summary TEXT, location TEXT,
  start_date REAL, end_date REAL, all_day INTEGER, start_tz TEXT, rrule TEXT, master_id INTEGER,
  original_start_date REAL, is_phantom_master INTEGER, status INTEGER,
  invitation_status INTEGER, invitation_changed_props INTEGER, external_id TEXT,
  completion_date REAL, extra_properties TEXT);
CREATE INDEX IF NOT EXISTS ItemByCalendar ON CalendarItem(calendar_id);
CREATE INDEX IF NOT EXISTS ItemByUniqueIdentifier ON CalendarItem(unique_identifier);
CREATE INDEX IF NOT EXISTS ItemByMaster ON CalendarItem(master_id);
CREATE TABLE IF NOT EXISTS Participant (ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
  item_id INTEGER, role INTEGER, email TEXT, address TEXT, status INTEGER, is_self INTEGER);
CREATE INDEX IF NOT EXISTS ParticipantByItem ON Participant(item_id);
CREATE TABLE IF NOT EXISTS Alarm (ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
  item_id INTEGER, external_id TEXT, has_location INTEGER, trigger_offset REAL);
CREATE INDEX IF NOT EXISTS AlarmByItem ON Alarm(item_id);
CREATE TABLE IF NOT EXISTS Settings (ROWID INTEGER PRIMARY KEY AUTOINCREMENT,
  default_task_calendar_id INTEGER, default_event_calendar_id INTEGER,
  default_local_calendar_id INTEGER, local_store_id INTEGER,
  show_declined_events INTEGER, alert_invitee_declines INTEGER);
CREATE TABLE IF NOT EXISTS Property (name TEXT PRIMARY KEY, value BLOB);
CREATE TABLE IF NOT EXISTS ChangeLog (seq INTEGER PRIMARY KEY AUTOINCREMENT,
  entity_type INTEGER, row_id INTEGER, change_kind INTEGER, writer_client TEXT);
CREATE TABLE IF NOT EXISTS ChangeClient (name TEXT PRIMARY KEY, registered_seq INTEGER,
  cleared_upto INTEGER, purged INTEGER);
)sql";

// Columns added since the first files were made: an older file gains them when opened.
constexpr ColumnUpgrade kUpgrades[] = {
    {"Calendar", "type", "TEXT"},
};

} // namespace

// Compares names exactly, case included: in CalendarItem, calendar_id gives 1, and ROWID gives -1
// as it is not listed. The result counts from 0 while SQL parameters count from 1, and -1 must be
// caught before it is used as an index.
int TableInfo::indexOf(std::string_view column) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column)
            return int(i);
    return -1;
}

const TableInfo& tableInfo(TableId id) { return kTables[size_t(id)]; }

std::string_view schemaSql() { return kSchema; }

std::span<const ColumnUpgrade> schemaUpgrades() { return kUpgrades; }

} // namespace platform::caldb
