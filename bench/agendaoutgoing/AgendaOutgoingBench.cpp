// The watch's delta for events another client wrote: the change observer's fetch (change-log
// read, the models, row mappings) and the serialization of every model, beside the library's
// floor in the same run: the calendar database's change-log read of the same records and its
// ICS export of the same items. At 10, 100, 1,000 and 10,000 events, five repetitions each,
// the two interleaved; reports the floor's time over ours, the median with its spread (goal:
// at least 0.5), and our cost per event.
#include "bench/support/PeerComparison.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVEventStore.h"
#include "calendarsync/JAVProtobufSerializer.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeArray.h"
#include "calendarsync/JAVSyncBundle/Models/JAVChangeObserver.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "calendarsync/JAVSyncWindow.h"
#include "calendarsync/JAVTinyStore.h"
#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int kEvents = 0; // of the running benchmark
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A new, empty root for one run, so no run sees the events of the one before. In runOnce it is the
// first local and therefore the last destroyed: the stores and databases opened under it go before
// the directory does.
struct Device {
    testsupport::TempDir root{"agendaoutgoing-bench"};
    Device() {
        if (!platform::createFreshDeviceRoot(root.path()).ok())
            std::abort();
        platform::setDeviceRoot(root.path());
    }
};

// Another client writes the events, in the coming week, into one calendar of a CalDAV store.
std::vector<CalCalendarItemRef> writeEvents(const CalDatabaseRef& writer) {
    auto store = CalDatabaseCreateStore(writer);
    CalStoreSetType(store, kCalStoreTypeCalDAV);
    CalStoreSetAccountPersistentID(store, std::string("bench-account"));
    auto calendar = CalDatabaseCreateCalendar(writer);
    CalEntitySetProperty(writer, calendar, "UUID", platform::Value(std::string("BENCH-CAL")));
    CalStoreAddCalendar(store, calendar);
    // Starts are a minute apart and each event lasts half an hour. At 10,000 events the last one
    // starts 599,940 s from now and ends at 601,740 s, still inside the 604,800 s of a week; a
    // larger count or a wider step would run past it.
    double now = JAVSyncWindow::currentAbsoluteTime();
    std::vector<CalCalendarItemRef> events;
    for (int i = 0; i < kEvents; ++i) {
        auto e = CalDatabaseCreateEvent(writer);
        CalCalendarItemSetUniqueIdentifier(e, "event-" + std::to_string(i));
        CalCalendarItemSetSummary(e, "Meeting " + std::to_string(i));
        CalEventSetStartDate(e, now + 60.0 * i);
        CalEventSetEndDate(e, now + 60.0 * i + 1800);
        CalCalendarAddEvent(calendar, e);
        events.push_back(e);
    }
    // A non-zero result counts as a failed save, and the run stops rather than time a half-written
    // calendar.
    if (CalDatabaseSaveAndFlushCachesWithConflictPolicy(writer, kCalDatabaseConflictPolicyOverwrite))
        std::abort();
    return events;
}

struct Times {
    double ours = 0, library = 0;
};

Times runOnce() {
    Device device;
    auto environment = std::make_shared<JAVEnvironment>();
    environment->setRecordMap(JAVRecordMap::initWithPath(device.root.file("RecordMap.db")));
    environment->setTinyStore(JAVTinyStore::initWithPath(device.root.file("tinyStore.plist")));
    auto db = CalDatabaseCreateWithOptions(6);
    auto store = JAVEventStore::initWithDatabase(db, environment);
    auto observer = store->changeObserver();
    JAVSyncWindow::initForFullSync(true, environment->tinyStore());
    // Read before the writer saves, so the new records lie after this number. The library's read
    // below starts from the same number; taken after the save, it would leave that side nothing to
    // find.
    int64_t since0 = observer->lastSequenceNumber();

    auto writer = CalDatabaseCreateWithOptions(6);
    CalDatabaseSetClientIdentifier(writer, "com.velbin.bench.writer");
    auto written = writeEvents(writer);

    Times t;
    // The clock covers both the fetch and the serialization. Adding up the sizes uses each result
    // and gives the check below something to test.
    auto start = Clock::now();
    auto array = observer->fetchChanges();
    JAVProtobufSerializer serializer;
    size_t bytes = 0;
    for (const auto& model : array->array())
        bytes += serializer.dataFromChange(*model).size();
    t.ours = since(start);
    // At least kEvents, not exactly: the fetch may also bring models for other records, such as
    // the calendar written with the events.
    if (array->count() < size_t(kEvents) || bytes == 0)
        std::abort();

    // Opened before the clock restarts, as our own database was, so neither side pays for opening.
    auto reader = CalDatabaseCreateWithOptions(6);
    start = Clock::now();
    std::vector<CalRecordIDRef> inserted;
    // The null arguments are the truncation flag and the updated and deleted lists, which this
    // side does not need.
    CalDatabaseGetChangedRecordIDsSinceSequenceNumberForClient(
        reader, observer->clientName(), since0, nullptr, &inserted, nullptr, nullptr);
    std::vector<CalCalendarItemRef> items;
    // Only events are copied out and exported; a calendar's record would otherwise spoil the exact
    // count below.
    for (const auto& id : inserted)
        if (CalRecordIDGetEntityType(id) == kCalEntityTypeEvent)
            items.push_back(CalDatabaseCopyEntityWithRecordID(reader, id));
    auto ics = CalCreateiCalendarDataWithoutLineFoldingFromCalEntities(items);
    t.library = since(start);
    if (items.size() != size_t(kEvents) || ics.empty())
        std::abort();
    return t;
}

void BM_FetchAndSerializeChangedEvents(benchmark::State& state) {
    // Must be set before runOnce, which takes the number of events to write and to expect from it.
    kEvents = int(state.range(0));
    double ours = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto t = runOnce();
        ours += t.ours;
        // One ratio per repetition, so the two times compared come from the same device root.
        // Library 2 ms against ours 4 ms gives 0.5.
        ratios.push_back(t.library / t.ours);
        state.SetIterationTime(t.ours);
    }
    auto spread = benchsupport::spreadOf(ratios);
    // The sum in ours spans the repetitions, so the event count is multiplied by them too: 1,000
    // events, five repetitions and 0.5 s in total give 10,000 events per second, or 100 us each.
    state.counters["events_per_s"] = kEvents * double(state.iterations()) / ours;
    state.counters["us_per_event"] = ours * 1e6 / (kEvents * double(state.iterations()));
    state.counters["library_floor_vs_ours"] = spread.median;
    benchsupport::printSpread(std::to_string(kEvents) + " events: library_floor_vs_ours", spread);
}

} // namespace

// Manual time makes the reported figure our part alone; device set-up, writing the events and the
// library's side stay out of it.
BENCHMARK(BM_FetchAndSerializeChangedEvents)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000);
BENCHMARK_MAIN();
