#pragma once

#include "keybag/sessions/LVUserSessionKeys.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The user session table, its side lists and the daemon-wide session values, with the files
// they live in. All of it belongs to the user-session queue (and to the single-threaded
// early-boot pass); nothing here takes a lock.
namespace lockvaultd {

// A session record. Look-ups hand out the record itself: a change through it is a change
// to the table.
using LVSessionRecord = std::shared_ptr<platform::Dictionary>;

// The session files; the double slash is how the daemon has always named them.
inline constexpr const char* kLVUserSessionFile = "/private/var//keybags/usersession.kb";
inline constexpr const char* kLVNextSessionFile = "/private/var//keybags/nextsession.kb";
inline constexpr const char* kLVNextSessionOpaqueFile =
    "/private/var//keybags/nextsession_opaque.kb";
inline constexpr const char* kLVNextSessionZRBOpaqueFile =
    "/private/var//keybags/nextsession_ZRB_opaque.kb";
inline constexpr const char* kLVUserSyncBagFile = "/private/var//keybags/usersyncbag.kb";

// Keys of usersession.kb.
inline constexpr const char* kLVSessionFileNumEntriesKey = "NUMENT";
inline constexpr const char* kLVSessionFileBlobKey = "BLOB";
inline constexpr const char* kLVSessionFilePushwellIDKey = "PushwellID";
inline constexpr const char* kLVSessionFileVolumeTypeKey = "VOLUMETYPE";
inline constexpr const char* kLVSessionFileMaxUserKey = "MAXUSER";
inline constexpr const char* kLVSessionFileMaxUserSizeKey = "MAXUSERSIZE";
inline constexpr const char* kLVSessionFileNetworkBGKey = "DEVICENETWORKBG";
inline constexpr const char* kLVSessionFileSyncEntriesKey = "SYNCENT";
inline constexpr const char* kLVSessionFileSyncBlobKey = "SYNCBLOB";
inline constexpr const char* kLVSessionFileLRUEntriesKey = "LRUENT";
inline constexpr const char* kLVSessionFileLRUBlobKey = "LRUBLOB";
// Keys of the blob files (nextsession*.kb).
inline constexpr const char* kLVBlobFileLengthKey = "BLOBLEN";
inline constexpr const char* kLVBlobFileBlobKey = "BLOB";

// Daemon-wide session state.
struct LVUserSessionGlobals {
    std::vector<LVSessionRecord> userSessionTable; // in the order added
    // Absent until the first uid is added; dropped only by clearing.
    std::optional<std::vector<int32_t>> syncBubbleTable; // oldest first
    std::optional<std::vector<int32_t>> lruTable;        // least recently booted first
    int32_t maxUsers = -1;                               // -1: not configured
    int64_t eachUserSize = 0;                            // megabytes
    int32_t networkBG = 0;                               // 0: not set
    std::optional<std::string> volumeType;               // one of the three volume types
    bool isStratafs = false;
    bool isNative = false;
    int64_t pushwellID = 0; // the last value handed to a new record
    int32_t currentSyncBubbleUID = -1;

    int32_t sessionCount() const { return int32_t(userSessionTable.size()); }
};

LVUserSessionGlobals& lv_user_session_globals();
// Back to the state of a fresh process (tests and the internal clean-up).
void lv_reset_user_session_globals();

// Look-ups: the live record or null. Unusable entries are logged and skipped.
LVSessionRecord findUsersessionByUID(int32_t uid);
LVSessionRecord findUsersessionByUUID(const std::string& uuid);
LVSessionRecord findUsersessionByName(const std::string& name);
LVSessionRecord findUsersessionByForeground();
// The foreground record's uid, -1 when none. Any queue may ask: off the user-session queue it
// answers the value the queue last noted.
int32_t findCurrentForegroundID();
// Notes the foreground uid after a change to the table or to a record's foreground flag; on
// the user-session queue (or the start-up before it exists).
void lv_note_foreground_change();
// The record a request names: by uid when it has "QLVUserSessionID", else by UUID, else by
// name; null when it names none or the naming value is unusable.
LVSessionRecord copyUserSessionWithOptions(const platform::Dictionary& request);
// Every record's uid in table order (-1 for a record without one); none when the table is
// empty. Runs on the user-session queue itself, so never call it from there.
std::optional<platform::Array> findAllUserSessionIDs();
// The same, for callers already on the user-session queue.
std::optional<platform::Array> findAllUserSessionIDsOnQueue();
std::optional<std::string> shortNameForUser(const platform::Dictionary& request);

// "euser%d" with n = uid - 501 above 501, else the uid.
std::string shortNameForUID(int32_t uid);

// Table and lists.
void AddSessionToTable(LVSessionRecord record, bool addPasswdEntry);
// Appending moves a uid already present to the end; the lists never hold a uid twice.
void AppendLRUSession(int32_t uid);
void RemoveLRUSession(int32_t uid);
void AppendSyncBubbleSession(int32_t uid);
void RemoveSyncBubbleSession(int32_t uid);
// On the record, or the uid's record when `record` is null: drops the sync services and
// tasks, clears a present dirty flag and takes the uid off the sync-bubble list.
void clearSessionSyncState(const LVSessionRecord& record, int32_t uid);
// Copies source[key] into target when present with the given type; false (logged) otherwise.
bool setUserSessionAttributeOfType(platform::Dictionary& target, const platform::Dictionary& source,
                                   const std::string& key, platform::Value::Type type);

// usersession.kb. Saving answers false for an empty table (the file is untouched) and when
// the write fails (the file keeps its old content).
bool SaveAllUserSessions();
// What the session table asks of the volume code (user volumes and home layout). The daemon's
// start-up builds it (tests build their own); every member is needed.
struct LVUserSessionVolumeEnvironment {
    std::function<bool()> isStratafsDevice;
    // Asks the file system to keep directory statistics for a home; 0 or an errno.
    std::function<int(const std::string& homePath)> maintainDirStats;
    // Refreshes a record's space figures before its attributes are handed out.
    std::function<void(platform::Dictionary& record)> refreshSpaceFigures;
};

// True when records were read; the limits, lists and volume type load either way. A file
// from before the volume type existed asks `volumes` for it.
bool LoadAllUserSessions(const LVUserSessionVolumeEnvironment& volumes, bool addPasswdEntries);

// Blob files ("BLOBLEN" and "BLOB", stored as given).
bool enCryptOpaqueStuff(const platform::Data& blob, const std::string& path);
std::optional<platform::Data> deCryptOpaqueStuff(const std::string& path);

} // namespace lockvaultd
