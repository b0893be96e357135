// The record map beside raw SQLite in the same run: setIdentifier calls and one commit through
// the facade (each also looks its record up first), beside inserting the same rows into the
// same table in one transaction, the two interleaved five times. At 10, 100, 1,000 and 10,000
// records (RECORDMAP_BENCH_RECORDS=N runs N alone); reports the peer's time over ours, the
// median with its spread (goal: at least 0.5 at 10,000), and the cost per record.
#include "bench/support/PeerComparison.h"
#include "calendarsync/JAVSyncBundle/Models/JAVRecordMap.h"
#include "platform/caldb/CalRecordID.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>

namespace {

size_t gRecords = 0; // of the running benchmark

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("recordmap-bench");
    return dir;
}

std::string freshFile(const char* name) {
    std::string path = workDir() + "/" + name;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    return path;
}

std::string identifier(size_t i) {
    return "event-" + std::to_string(i) + "::5E1D3C2B-0A9F-4E8D-B7C6-A5F4E3D2C1B0";
}

double throughFacade() {
    auto map = JAVRecordMap::initWithPath(freshFile("RecordMap.db"));
    return benchsupport::timed([&] {
        for (size_t i = 0; i < gRecords; ++i)
            map->setIdentifier(identifier(i), std::make_shared<const platform::caldb::CalRecordID>(
                                                  2, int64_t(i + 1), 0));
        return map->commit();
    });
}

double rawInserts() {
    sqlite3* db = nullptr;
    if (sqlite3_open(freshFile("raw.db").c_str(), &db) != SQLITE_OK)
        return -1;
    sqlite3_exec(db, "pragma journal_mode=wal", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE record(rowid INTEGER PRIMARY KEY ASC, entityType INT, entityRowID "
                 "INT, UUID TEXT); CREATE UNIQUE INDEX entityIndex ON record (entityType, "
                 "entityRowID);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO record(entityType, entityRowID, UUID) VALUES(?, ?, ?);", -1,
                       &insert, nullptr);
    double seconds = benchsupport::timed([&] {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < gRecords; ++i) {
            std::string uuid = identifier(i);
            sqlite3_bind_int(insert, 1, 2);
            sqlite3_bind_int64(insert, 2, int64_t(i + 1));
            sqlite3_bind_text(insert, 3, uuid.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE)
                return false;
            sqlite3_reset(insert);
        }
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    });
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return seconds;
}

void BM_SetIdentifiersAndCommit(benchmark::State& state) {
    gRecords = size_t(state.range(0));
    benchsupport::compare(state, "raw", 0, throughFacade, rawInserts,
                          std::to_string(gRecords) + " records: ");
    state.counters["records"] = double(gRecords);
    state.counters["ours_us_per_record"] = state.counters["ours_ms"] * 1e3 / double(gRecords);
}

void registerSizes() {
    const size_t only = benchsupport::envSize("RECORDMAP_BENCH_RECORDS", 0);
    auto* bench =
        benchmark::RegisterBenchmark("BM_SetIdentifiersAndCommit", BM_SetIdentifiersAndCommit)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(5);
    if (only) {
        bench->Arg(int64_t(only));
        return;
    }
    for (int64_t records : {10, 100, 1000, 10000})
        bench->Arg(records);
}

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, registerSizes, workDir);
}
