// A calendar database file damaged on disk: a real file holding a store, calendars, events
// with occurrences, attendees and alarms, with bytes the input chooses overwritten, is opened
// and walked and saved. A file that is no database is refused; one that opens may answer
// anything but must not crash.
#include "platform/caldb/CalendarDatabase.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// One folder for the whole process, holding both the pristine file and the damaged copy that each
// input rewrites.
std::string scratch() {
    static const std::string made = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "caldb_damaged_file_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return made;
}

// The undamaged file's bytes, made once by the library itself.
const std::string& pristine() {
    // Built on the first call only, as making a database for every input would be slow. Callers
    // get a reference and must copy the bytes before changing them.
    static const std::string bytes = [] {
        const std::string path = scratch() + "/pristine.sqlitedb";
        {
            // The database reference lives in this inner block, so it is dropped before the file
            // is read back below.
            auto db = CalDatabaseCreateWithOptionsAndPath(6, path);
            if (!db)
                std::abort();
            auto cal = CalDatabaseCreateCalendar(db);
            CalStoreAddCalendar(CalDatabaseCopyLocalStore(db), cal);
            // One daily event, 1 to 5 January 2026 from 09:00 to 10:00 UTC, with an attendee and
            // an alarm 15 minutes ahead, so that walk has something to find at each level.
            const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:u1\r\n"
                                     "DTSTART:20260101T090000Z\r\nDTEND:20260101T100000Z\r\n"
                                     "RRULE:FREQ=DAILY;COUNT=5\r\nSUMMARY:Stand-up\r\n"
                                     "ATTENDEE:mailto:a@example.com\r\nBEGIN:VALARM\r\n"
                                     "TRIGGER:-PT15M\r\nACTION:DISPLAY\r\nEND:VALARM\r\n"
                                     "END:VEVENT\r\nEND:VCALENDAR\r\n";
            CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(
                platform::Data(text.begin(), text.end()), db, cal, kCalCalendarImportTodos, 1);
            // A non-zero answer means the save failed, and there would be no proper file to
            // damage.
            if (CalDatabaseSaveAndFlushCachesWithConflictPolicy(
                    db, kCalDatabaseConflictPolicyOverwrite))
                std::abort();
        }
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// Goes down from stores to calendars to items and what hangs on them, then reads the change log.
// The values are ignored, since damage may change any of them.
void walk(const CalDatabaseRef& db) {
    for (const auto& store : CalDatabaseCopyOfAllStores(db))
        for (const auto& cal : CalStoreCopyCalendars(store)) {
            CalCalendarCopyTitle(cal);
            for (const auto& e : CalCalendarCopyEvents(cal)) {
                CalCalendarItemCopySummary(e);
                CalEventGetStartDate(e);
                CalEventIsRecurring(e);
                for (const auto& a : CalCalendarItemCopyAttendees(e))
                    CalAttendeeCopyEmailAddress(a);
                for (const auto& alarm : CalCalendarItemCopyAlarms(e))
                    CalAlarmHasLocation(alarm);
                for (const auto& d : CalEventCopyDetachedEvents(e))
                    CalEventGetOriginalStartDate(d);
                // January 2026 as a whole, which takes in all five occurrences of the undamaged
                // event.
                CalEventOccurrencesExistForEventInDateRange(e, {2026, 1, 1, 0, 0, 0},
                                                            {2026, 2, 1, 0, 0, 0}, 0, "UTC");
            }
            for (const auto& t : CalCalendarCopyTasks(cal))
                CalTaskCopyCompletionDate(t);
        }
    bool truncated = false;
    std::vector<CalRecordIDRef> ins, upd, del;
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(db, "fuzz", 0, &truncated, &ins,
                                                               &upd, &del);
}

} // namespace

// Records of four bytes: a three-byte offset into the file (taken modulo its size) and the
// byte to put there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes = pristine();
    // One to three bytes left at the end are ignored, so an input under four bytes opens the file
    // undamaged.
    for (size_t at = 0; at + 4 <= size; at += 4) {
        // The record 00 01 02 FF puts FF at offset 258 in a file longer than that. When two
        // records hit the same offset, the later one wins.
        const size_t offset =
            (size_t(data[at]) << 16 | size_t(data[at + 1]) << 8 | data[at + 2]) % bytes.size();
        bytes[offset] = char(data[at + 3]);
    }
    const std::string path = scratch() + "/damaged.sqlitedb";
    // A log or journal left by the previous input could be replayed by SQLite into the new file,
    // and the outcome would then depend on more than this input. Removing a file that isn't there
    // is no error.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix);
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the database is opened.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    auto db = CalDatabaseCreateWithOptionsAndPath(6, path);
    if (!db)
        return 0;
    walk(db);
    // After the reads come writes, so that damaged pages are also met while saving. Without a
    // default calendar the event is made but added to none.
    auto event = CalDatabaseCreateEvent(db);
    if (auto cal = CalDatabaseCopyDefaultLocalCalendar(db))
        CalCalendarAddEvent(cal, event);
    // The answer is ignored here, unlike in pristine, because a damaged file may rightly refuse a
    // save.
    CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite);
    return 0;
}
