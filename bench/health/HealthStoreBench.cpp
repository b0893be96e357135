// 100,000 samples of one day written as the fixtures write them (the store's bulk insert, one
// transaction) and that day's summary read back; beside them, raw SQLite on a file of the same
// schema: the same rows inserted with one prepared statement in one transaction, and one
// aggregate SELECT. One run; reports SQLite's time over ours for each (goal: at least 0.5).
#include "bench/support/PeerComparison.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/health/VTHealthStore.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// Samples are 864 ms apart, and 100,000 × 864 ms is exactly 86,400 s. The last one falls at
// 23:59:59.136, so all of them stay inside kDay. Raising this count without shrinking the step
// would push samples into the next day.
constexpr int kSamples = 100'000;
// 2027-03-01 00:00 UTC: the day every sample falls in.
const VTHealthStore::Date kDay = VTHealthStore::Date(std::chrono::seconds(1'803'859'200));
// Parallel to kUnits: samples() uses one index for both, so entry k here must be measurable in
// unit k there.
const VTQuantityKind kKinds[] = {VTQuantityKind::ActiveEnergyBurned, VTQuantityKind::StepCount,
                                 VTQuantityKind::DistanceWalkingRunning};
const char* const kUnits[] = {"kcal", "count", "m"};

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("health-bench");
    return dir;
}

// Kinds rotate and values run from 1 to 7: i = 4 gives 5 steps at 3.456 s past midnight. Whole
// numbers this small add up exactly in a double, which lets the benchmark compare the two sums
// with !=.
std::vector<VTHealthStore::Sample> samples() {
    std::vector<VTHealthStore::Sample> out;
    out.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        int k = i % 3;
        out.push_back({kKinds[k],
                       VTQuantity::quantityWithUnit(*VTUnit::unitFromString(kUnits[k]), 1 + i % 7),
                       kDay + std::chrono::milliseconds(int64_t(i) * 864)});
    }
    return out;
}

double rawInserts(sqlite3* db, const std::vector<VTHealthStore::Sample>& rows) {
    return benchsupport::timed([&] {
        // Without the explicit transaction SQLite would commit after each INSERT, and the figure
        // would measure 100,000 commits instead of the inserts.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO samples (type, unit, value, start) VALUES (?, ?, ?, ?)",
                           -1, &insert, nullptr);
        for (const auto& row : rows) {
            sqlite3_bind_text(insert, 1, VTQuantityTypeIdentifierForKind(row.kind), -1,
                              SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, row.amount.unit().unitString().c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 3, row.amount.doubleValueForUnit(row.amount.unit()));
            // The cast drops the fraction of a second: sample 1, at 0.864 s, is stored as second 0
            // of the day, and the last one as second 86,399, still below the query's upper bound.
            sqlite3_bind_int64(
                insert, 4,
                std::chrono::duration_cast<std::chrono::seconds>(row.start.time_since_epoch())
                    .count());
            sqlite3_step(insert);
            // A stepped statement must be reset before it can take new bindings. Reset keeps the
            // old values, but all four are overwritten for the next row.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    });
}

// Writes to *steps only when a step-count group comes back, so the caller has to set it
// beforehand.
double rawAggregate(sqlite3* db, double* steps) {
    return benchsupport::timed([&] {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT type, SUM(value) FROM samples WHERE start >= ? AND start < ? "
                           "GROUP BY type",
                           -1, &select, nullptr);
        int64_t from =
            std::chrono::duration_cast<std::chrono::seconds>(kDay.time_since_epoch()).count();
        sqlite3_bind_int64(select, 1, from);
        // The range is half-open: midnight of the next day is excluded.
        sqlite3_bind_int64(select, 2, from + 86400);
        // GROUP BY yields one row per type. The text is put into a std::string so that the
        // comparison is by content and not by pointer.
        while (sqlite3_step(select) == SQLITE_ROW)
            if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))) ==
                VTQuantityTypeIdentifierForKind(VTQuantityKind::StepCount))
                *steps = sqlite3_column_double(select, 1);
        sqlite3_finalize(select);
        return true;
    });
}

void BM_HundredThousandSamplesAndADaysSummary(benchmark::State& state) {
    // With local time set to UTC, a local calendar day is the same 24 hours from kDay that
    // rawAggregate sums.
    setenv("TZ", "UTC", 1);
    // Built once, outside the timed parts, and given to both sides so that they write identical
    // rows.
    auto rows = samples();
    for (auto _ : state) {
        std::string root = workDir() + "/root";
        if (!platform::createFreshDeviceRoot(root).ok()) {
            state.SkipWithError("no device root");
            return;
        }
        platform::setDeviceRoot(root);
        VTHealthStore store;
        double ourWrite = benchsupport::timed([&] { return store.addSamples(rows); });
        VTActivitySummary summary;
        double ourRead = benchsupport::timed([&] {
            summary = store.summaryForDayIndex(VTActivitySummaryIndexForDate(kDay));
            return true;
        });

        sqlite3* db = nullptr;
        std::string peerPath = workDir() + "/peer.sqlite";
        // Opening the file and creating the schema stay outside the timed parts. The index on
        // start serves the day query but also adds to the cost of each insert.
        sqlite3_open(peerPath.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; CREATE TABLE samples (type TEXT, unit TEXT, "
                     "value REAL, start INTEGER); CREATE INDEX samples_start ON samples (start);",
                     nullptr, nullptr, nullptr);
        double peerWrite = rawInserts(db, rows);
        double peerSteps = 0;
        double peerRead = rawAggregate(db, &peerSteps);
        sqlite3_close(db);

        double ourSteps = summary.stepCount().doubleValueForUnit(VTUnit::countUnit());
        // The raw sum of steps is 133,330: 33,333 samples, whose values add up to 28 in each run
        // of seven. The zero test catches the case where both sides agree only because both found
        // nothing.
        if (ourWrite < 0 || peerWrite < 0 || ourSteps != peerSteps || ourSteps == 0) {
            state.SkipWithError("the store and SQLite disagree");
            return;
        }
        // Only the store's own time becomes the benchmark's time; SQLite's appears in the
        // counters.
        state.SetIterationTime(ourWrite + ourRead);
        state.counters["write_s"] = ourWrite;
        state.counters["sqlite_write_s"] = peerWrite;
        // Peer time over ours, so higher is better: 0.5 means the store took twice as long as
        // SQLite.
        state.counters["write_speed_vs_sqlite"] = peerWrite / ourWrite;
        state.counters["query_s"] = ourRead;
        state.counters["sqlite_query_s"] = peerRead;
        state.counters["query_speed_vs_sqlite"] = peerRead / ourRead;
    }
}

} // namespace

// A single iteration is required: peer.sqlite stays in the work directory, so a second pass would
// add the same rows again and the sums would no longer match.
BENCHMARK(BM_HundredThousandSamplesAndADaysSummary)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, nullptr, workDir);
}
