// Through the running songvaultd, in one run, as ratios (the peer's time over ours, goal at
// least 0.8 for each):
// - backing up a library of BACKUP_BENCH_MIB (1024) MiB, against the sqlite3 shell's
//   ".backup" of it then `zip -q` of the copy;
// - restoring that backup, against `unzip -q` of the peer's archive then a copy of the file
//   into place.
// BACKUP_BENCH_REPETITIONS (3) interleaved repetitions, the medians printed with their
// spread. The daemon runs at a time scale of 0.001: the restore's fixed wait for the library's
// clients to let go (4 s) is a wait, not work, and is not what is measured.
#include "bench/support/PeerComparison.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Proxy.h"
#include "songlibrary/Daemon/launch/SVDServiceDefinition.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "tests/support/Device.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace tube = platform::tube;
using P = songvaultd::SVSongvaultServiceProtocol;

constexpr const char* kLibrary = "/private/var/mobile/Media/Songvault/Library.db";
constexpr const char* kBackups = "/private/var/mobile/Media/Songvault/Backups";
constexpr const char* kPeerFolder = "/private/var/tmp/peer";
constexpr size_t kRowBytes = 3500;

const size_t kMiB = benchsupport::envSize("BACKUP_BENCH_MIB", 1024);
const size_t kRepetitions = benchsupport::envSize("BACKUP_BENCH_REPETITIONS", 3);

std::string root;
int64_t expectedRows = 0;

std::string hostPath(const std::string& devicePath) {
    return root + devicePath;
}

tube::Proxy<P>& client() {
    static auto proxy = [] {
        auto c = tube::Connection::create(songvaultd::kSVSongvaultServiceName);
        c->setEventHandler([](const tube::Event&) {});
        c->resume();
        return std::make_unique<tube::Proxy<P>>(c);
    }();
    return *proxy;
}

bool succeeded(const auto& reply) {
    return reply.ok() && std::get<0>(*reply);
}

bool exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Rows of track-like text, so the compressor works about as hard as on a real library.
bool makeLibrary() {
    fs::create_directories(fs::path(hostPath(kLibrary)).parent_path());
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_open(hostPath(kLibrary).c_str(), &db) == SQLITE_OK &&
              exec(db, "CREATE TABLE item (item_pid INTEGER PRIMARY KEY, title TEXT); BEGIN") &&
              sqlite3_prepare_v2(db, "INSERT INTO item (title) VALUES (?)", -1, &insert, nullptr) ==
                  SQLITE_OK;
    std::mt19937 random(1);
    const size_t rows = kMiB * (1u << 20) / (kRowBytes + 100);
    std::string row;
    for (size_t i = 0; ok && i < rows; ++i) {
        row.clear();
        while (row.size() < kRowBytes)
            row += "track" + std::to_string(random() % 100000) + "|Artist " +
                   std::to_string(random() % 5000) + "|Album " + std::to_string(random() % 20000) +
                   "|" + std::to_string(random()) + "|";
        sqlite3_bind_text(insert, 1, row.c_str(), int(row.size()), SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && exec(db, "COMMIT");
    sqlite3_close(db);
    expectedRows = int64_t(rows);
    return ok;
}

// Whether the library in place holds every row again.
bool libraryWhole() {
    sqlite3* db = nullptr;
    int64_t rows = -1;
    if (sqlite3_open_v2(hostPath(kLibrary).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM item", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return rows == expectedRows;
}

void emptyFolder(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
}

double oursBackup() {
    emptyFolder(hostPath(kBackups));
    return benchsupport::timed([] {
        return succeeded(client().callSync<P::PerformBackup>(std::optional<std::string>(kLibrary)));
    });
}

double peerBackup() {
    const std::string folder = hostPath(kPeerFolder);
    emptyFolder(folder);
    return benchsupport::timed([&] {
        return benchsupport::runPeer(
                   {{"sqlite3", hostPath(kLibrary), ".backup " + folder + "/Library.db"}}) == 0 &&
               benchsupport::runPeer(
                   {{"zip", "-q", "-j", folder + "/Library.zip", folder + "/Library.db"}}) == 0;
    });
}

double oursRestore() {
    const double seconds = benchsupport::timed([] {
        return succeeded(
            client().callSync<P::PerformRestore>(std::optional<std::string>(kLibrary)));
    });
    return libraryWhole() ? seconds : -1;
}

double peerRestore() {
    const std::string folder = hostPath(kPeerFolder);
    const std::string extracted = folder + "/extracted";
    emptyFolder(extracted);
    const double seconds = benchsupport::timed([&] {
        return benchsupport::runPeer(
                   {{"unzip", "-q", "-o", folder + "/Library.zip", "-d", extracted}}) == 0 &&
               benchsupport::runPeer({{"cp", extracted + "/Library.db", hostPath(kLibrary)}}) == 0;
    });
    return libraryWhole() ? seconds : -1;
}

void BM_BackupVsShellBackupAndZip(benchmark::State& state) {
    benchsupport::compare(state, "sqlite3_backup_and_zip", kMiB << 20, oursBackup, peerBackup,
                          std::to_string(kMiB) + " MiB backup, goal >= 0.8: ");
}

void BM_RestoreVsUnzipAndCopy(benchmark::State& state) {
    benchsupport::compare(state, "unzip_and_copy", kMiB << 20, oursRestore, peerRestore,
                          std::to_string(kMiB) + " MiB restore, goal >= 0.8: ");
}

} // namespace

int main(int argc, char** argv) {
    testsupport::Device device(testsupport::DeviceOptions{false, 0.001});
    root = device.root();
    auto definition = songvaultd::SVDServiceDefinition(songvaultd::SVDBuiltProgramPath());
    // Not idle between requests however long a peer takes, at any time scale.
    definition["Environment"] = platform::Dictionary{{"VELBIN_IDLE_EXIT_SECONDS", "1000000000"}};
    if (!device.addService(definition).ok() || !makeLibrary() || !device.start().ok()) {
        std::fprintf(stderr, "backup_bench: the device did not start\n");
        return 1;
    }
    benchmark::RegisterBenchmark("BackupVsShellBackupAndZip", BM_BackupVsShellBackupAndZip)
        ->Iterations(int64_t(kRepetitions))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    // The restores put back the archive the last backup left.
    benchmark::RegisterBenchmark("RestoreVsUnzipAndCopy", BM_RestoreVsUnzipAndCopy)
        ->Iterations(int64_t(kRepetitions))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
