// iCalendar import and export of the calendar database against libical alone, in one run:
// importing 10,000 VEVENTs into one calendar (one in ten recurring, with a detached
// occurrence) and saving once, beside libical parsing the same text; then exporting them,
// beside libical serialising the parsed components. Each reports libical's time over ours
// (goals: at least 0.4 for the import, 0.5 for the export).
#include <benchmark/benchmark.h>

#include <libical/ical.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/DevicePath.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kEvents = 10000;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Pads to the two digits that iCalendar dates need: 7 becomes "07", while 12 stays as it is.
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string eventText(int i) {
    // The day never exceeds 28, so the date exists in every month. For i = 10 both parts are 11,
    // which gives 20251111.
    std::string day = "2025" + twoDigits(i % 12 + 1) + twoDigits(i % 28 + 1);
    std::string uid = "bench-" + std::to_string(i);
    std::string out = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Meeting " + std::to_string(i) +
                      "\r\nLOCATION:Room " + std::to_string(i % 40) + "\r\nDTSTART:" + day +
                      "T090000Z\r\nDTEND:" + day + "T100000Z\r\n" +
                      "ATTENDEE;PARTSTAT=ACCEPTED:mailto:a@example.com\r\n" +
                      "ORGANIZER:mailto:b@example.com\r\nDTSTAMP:20250101T000000Z\r\n";
    // One event in ten goes on to get a rule and a detached occurrence, so the text holds 11,000
    // VEVENT blocks for 10,000 events.
    if (i % 10 != 0)
        return out + "END:VEVENT\r\n";
    out += "RRULE:FREQ=WEEKLY;COUNT=10\r\nEND:VEVENT\r\n";
    // The same UID with a RECURRENCE-ID equal to the master's DTSTART marks this as a replacement
    // for the first occurrence, moved from 09:00 to 11:00.
    return out + "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Moved\r\nRECURRENCE-ID:" + day +
           "T090000Z\r\nDTSTART:" + day + "T110000Z\r\nDTEND:" + day + "T120000Z\r\nEND:VEVENT\r\n";
}

const std::string& benchText() {
    // Built on the first call and never freed, so the returned reference stays valid until the
    // process ends.
    static const std::string* text = [] {
        auto* s = new std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n");
        for (int i = 0; i < kEvents; ++i)
            *s += eventText(i);
        *s += "END:VCALENDAR\r\n";
        return s;
    }();
    return *text;
}

// Members are destroyed in reverse order: the items go first, then the database, and the directory
// that holds its files last.
struct Imported {
    testsupport::TempDir root{"ical-bench"};
    CalDatabaseRef db;
    std::vector<CalCalendarItemRef> items;
};

double importThroughApi(Imported& out) {
    // The root has to be set before the database is created, so that this run's files land in its
    // own temporary directory.
    platform::setDeviceRoot(out.root.path());
    out.db = CalDatabaseCreateWithOptions(6);
    if (!out.db)
        std::abort();
    auto cal = CalDatabaseCopyDefaultLocalCalendar(out.db);
    // Fetched before the clock starts, so building the text isn't charged to the import.
    const std::string& text = benchText();
    auto start = Clock::now();
    auto items = CalItemsUpdateFromiCalendarDataWithOptionsIncludingPhantomMaster(
        platform::Data(text.begin(), text.end()), out.db, cal, kCalCalendarImportTodos, 1);
    // Detached occurrences don't count as items of their own, so 10,000 are expected from the
    // 11,000 blocks. The save happens before the clock is read and is therefore part of the import
    // time; a nonzero result from it aborts.
    if (!items || items->size() != size_t(kEvents) ||
        CalDatabaseSaveAndFlushCachesWithConflictPolicy(out.db, kCalDatabaseConflictPolicyOverwrite))
        std::abort();
    double seconds = since(start);
    out.items = std::move(*items);
    return seconds;
}

double parseWithLibical(icalcomponent** parsed) {
    // benchText() is called inside the timed span, which costs nothing noticeable as long as an
    // import has already built the text. Both benchmarks import first. The caller owns the parsed
    // tree and has to free it.
    auto start = Clock::now();
    *parsed = icalparser_parse_string(benchText().c_str());
    double seconds = since(start);
    if (!*parsed)
        std::abort();
    return seconds;
}

void BM_ImportTenThousandEvents(benchmark::State& state) {
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // A new directory and database for each iteration, so no import meets the events of an
        // earlier one.
        Imported imported;
        double o = importThroughApi(imported);
        ours += o;
        icalcomponent* parsed = nullptr;
        peer += parseWithLibical(&parsed);
        icalcomponent_free(parsed);
        state.SetIterationTime(o);
    }
    // Both sums cover all iterations, so the event count is multiplied by their number: three
    // iterations taking 6 s in total give 5,000 events per second.
    state.counters["events_per_s"] = kEvents * double(state.iterations()) / ours;
    state.counters["libical_events_per_s"] = kEvents * double(state.iterations()) / peer;
    state.counters["speed_vs_libical"] = peer / ours;
}

void BM_ExportTenThousandEvents(benchmark::State& state) {
    // Import and parse run once, ahead of the loop; the iterations only export the same items and
    // the same tree.
    Imported imported;
    importThroughApi(imported);
    icalcomponent* parsed = nullptr;
    parseWithLibical(&parsed);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto text = CalCreateiCalendarDataWithoutLineFoldingFromCalEntities(imported.items);
        double o = since(start);
        // Keeps the compiler from discarding an export whose result is otherwise unused.
        benchmark::DoNotOptimize(text);
        ours += o;
        start = Clock::now();
        char* serialised = icalcomponent_as_ical_string_r(parsed);
        peer += since(start);
        // The _r variant returns a buffer that the caller must free; this is done after the peer's
        // time has been taken.
        icalmemory_free_buffer(serialised);
        state.SetIterationTime(o);
    }
    icalcomponent_free(parsed);
    state.counters["events_per_s"] = kEvents * double(state.iterations()) / ours;
    state.counters["libical_events_per_s"] = kEvents * double(state.iterations()) / peer;
    state.counters["speed_vs_libical"] = peer / ours;
}

} // namespace

BENCHMARK(BM_ImportTenThousandEvents)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ExportTenThousandEvents)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_MAIN();
