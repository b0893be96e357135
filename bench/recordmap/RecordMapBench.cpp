// The record map beside raw SQLite in the same run: 10,000 setIdentifier calls and one
// commit through the facade (each also looks its record up first), beside inserting the same
// rows into the same table in one transaction. Reports the peer's time over ours (goal: at
// least 0.3).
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

const size_t kRecords = benchsupport::envSize("RECORDMAP_BENCH_RECORDS", 10000);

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
        for (size_t i = 0; i < kRecords; ++i)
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
        for (size_t i = 0; i < kRecords; ++i) {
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

void BM_SetTenThousandIdentifiersAndCommit(benchmark::State& state) {
    benchsupport::compare(state, "raw", 0, throughFacade, rawInserts);
    state.counters["records"] = double(kRecords);
}

} // namespace

BENCHMARK(BM_SetTenThousandIdentifiersAndCommit)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, nullptr, workDir);
}
