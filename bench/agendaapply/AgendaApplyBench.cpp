// Applying events that arrive as envelopes (decoded by the serializer, applied through the
// event store in update sessions with side properties and row mappings, saved at every MiB of
// applied text, as a receiving session saves at every MiB of dirty memory), beside two floors
// in the same run: the calendar database importing the same events as one text with one save
// (the library's floor), and raw SQLite inserts of the same rows (the file's floor). At 10,
// 100, 1,000 and 10,000 events, five repetitions each, ours and the floors interleaved;
// reports each floor's time over ours, the median with its spread (goal: at least 0.7 against
// the library's floor), and our cost per event.
#include "bench/support/PeerComparison.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVICSWrapper.h"
#include "calendarsync/JAVProtobufSerializer.h"
#include "calendarsync/JAVSeenMap.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "platform/caldb/CalSchema.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/support/TempDir.h"
#include "tools/phone/PhoneAgenda.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

int kEvents = 0; // of the running benchmark
constexpr size_t kSaveEvery = 1 << 20;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string uid(int i) {
    return "event-" + std::to_string(i);
}

std::string vevent(int i) {
    char start[32], end[32];
    int day = 1 + i % 28, hour = i % 24;
    std::snprintf(start, sizeof start, "202601%02dT%02d0000Z", day, hour);
    std::snprintf(end, sizeof end, "202601%02dT%02d3000Z", day, hour);
    return "BEGIN:VEVENT\r\nUID:" + uid(i) + "\r\nSUMMARY:Meeting " + std::to_string(i) +
           "\r\nDTSTART:" + start + "\r\nDTEND:" + end +
           "\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.com\r\n"
           "ORGANIZER:mailto:boss@example.com\r\nEND:VEVENT\r\n";
}

std::string calendarText(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n";
}

std::vector<platform::Data> envelopes(const std::string& calendarUUID) {
    std::vector<platform::Data> all;
    for (int i = 0; i < kEvents; ++i) {
        phone::agenda::ICSRecord r;
        r.calendarUUID = calendarUUID;
        r.syncID = uid(i);
        r.ics = calendarText(vevent(i));
        r.metadata = {{.key = uid(i), .selfAttendeeEmail = "me@example.com",
                       .externalID = "ext-" + std::to_string(i)}};
        all.push_back(phone::agenda::envelope(r, uint32_t(i)));
    }
    return all;
}

struct Device {
    testsupport::TempDir root{"agendaapply-bench"};
    Device() {
        if (!platform::createFreshDeviceRoot(root.path()).ok())
            std::abort();
        platform::setDeviceRoot(root.path());
    }
};

std::string defaultCalendarUUID() {
    auto db = CalDatabaseCreateWithOptions(6);
    auto uuid = CalCalendarCopyUUID(CalDatabaseCopyDefaultLocalCalendar(db));
    if (!uuid)
        std::abort();
    return *uuid;
}

double applyEnvelopes(const Device& device, const std::vector<platform::Data>& all) {
    auto environment = std::make_shared<JAVEnvironment>();
    environment->setRecordMap(JAVRecordMap::initWithPath(device.root.file("RecordMap.db")));
    environment->setSeenMap(JAVSeenMap::initWithPath(device.root.file("SeenMap.db")));
    auto db = CalDatabaseCreateWithOptions(6);
    CalDatabaseSetClientIdentifier(db, "com.velbin.agendakitsync");
    auto store = JAVEventStore::initWithDatabase(db, environment);
    JAVProtobufSerializer serializer;
    auto start = Clock::now();
    store->beginUpdates(false);
    size_t dirty = 0;
    for (const auto& bytes : all) {
        auto change = serializer.changeFromData(bytes, platform::kz::KZChangeType::Update);
        auto wrapper = std::dynamic_pointer_cast<JAVICSWrapper>(change);
        if (!wrapper)
            std::abort();
        store->updateICS(wrapper);
        dirty += bytes.size();
        if (dirty >= kSaveEvery) {
            store->saveDatabaseIfNeeded();
            dirty = 0;
        }
    }
    store->endUpdates();
    return since(start);
}

double importOnce() {
    auto db = CalDatabaseCreateWithOptions(6);
    auto calendar = CalDatabaseCopyDefaultLocalCalendar(db);
    std::string body;
    for (int i = 0; i < kEvents; ++i)
        body += vevent(i);
    std::string text = calendarText(body);
    auto start = Clock::now();
    auto items = CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(
        platform::Data(text.begin(), text.end()), db, calendar, kCalCalendarImportTodos, 1);
    if (!items || items->size() != size_t(kEvents))
        std::abort();
    if (CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite))
        std::abort();
    return since(start);
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

double insertRaw(const std::string& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, std::string(platform::caldb::schemaSql()).c_str(), nullptr, nullptr,
                       nullptr),
          db);
    auto start = Clock::now();
    sqlite3_stmt *item = nullptr, *person = nullptr, *log = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO CalendarItem (entity_type, calendar_id, "
                             "unique_identifier, summary, start_date, end_date, external_id) "
                             "VALUES (2, 1, ?, ?, ?, ?, ?)",
                             -1, &item, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO Participant (item_id, role, email, address, status, "
                             "is_self) VALUES (?, ?, ?, ?, 1, ?)",
                             -1, &person, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO ChangeLog (entity_type, row_id, change_kind, "
                             "writer_client) VALUES (2, ?, 1, 'writer')",
                             -1, &log, nullptr),
          db);
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (int i = 0; i < kEvents; ++i) {
        std::string id = uid(i), summary = "Meeting " + std::to_string(i),
                    external = "ext-" + std::to_string(i);
        sqlite3_bind_text(item, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(item, 2, summary.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(item, 3, 1000.0 * i);
        sqlite3_bind_double(item, 4, 1000.0 * i + 1800);
        sqlite3_bind_text(item, 5, external.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(item), db);
        sqlite3_reset(item);
        int64_t row = sqlite3_last_insert_rowid(db);
        const char* people[][2] = {{"me@example.com", "mailto:me@example.com"},
                                   {"boss@example.com", "mailto:boss@example.com"}};
        for (int p = 0; p < 2; ++p) {
            sqlite3_bind_int64(person, 1, row);
            sqlite3_bind_int(person, 2, p + 1);
            sqlite3_bind_text(person, 3, people[p][0], -1, SQLITE_STATIC);
            sqlite3_bind_text(person, 4, people[p][1], -1, SQLITE_STATIC);
            sqlite3_bind_int(person, 5, p == 0);
            check(sqlite3_step(person), db);
            sqlite3_reset(person);
        }
        sqlite3_bind_int64(log, 1, row);
        check(sqlite3_step(log), db);
        sqlite3_reset(log);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    double seconds = since(start);
    sqlite3_finalize(item);
    sqlite3_finalize(person);
    sqlite3_finalize(log);
    sqlite3_close(db);
    return seconds;
}

void BM_ApplyEventEnvelopes(benchmark::State& state) {
    kEvents = int(state.range(0));
    double ours = 0;
    std::vector<double> libraryRatios, rawRatios;
    for (auto _ : state) {
        double o = 0, library = 0, raw = 0;
        {
            Device device;
            auto all = envelopes(defaultCalendarUUID());
            o = applyEnvelopes(device, all);
        }
        {
            Device device;
            library = importOnce();
            raw = insertRaw(device.root.file("raw.sqlitedb"));
        }
        ours += o;
        libraryRatios.push_back(library / o);
        rawRatios.push_back(raw / o);
        state.SetIterationTime(o);
    }
    const std::string size = std::to_string(kEvents) + " events: ";
    auto library = benchsupport::spreadOf(libraryRatios);
    auto raw = benchsupport::spreadOf(rawRatios);
    state.counters["events_per_s"] = kEvents * double(state.iterations()) / ours;
    state.counters["us_per_event"] = ours * 1e6 / (kEvents * double(state.iterations()));
    state.counters["library_floor_vs_ours"] = library.median;
    state.counters["raw_floor_vs_ours"] = raw.median;
    benchsupport::printSpread(size + "library_floor_vs_ours", library);
    benchsupport::printSpread(size + "raw_floor_vs_ours", raw);
}

} // namespace

BENCHMARK(BM_ApplyEventEnvelopes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000);
BENCHMARK_MAIN();
