// The media library's backup archive beside `zip -q -r` in the same run: a database folder of
// ZIP_BENCH_MB megabytes (200 by default: the database file, its write-ahead log and a few
// artwork files) written into a ZIP archive, ours then the peer's, each iteration. Reports
// the peer's time over ours, per iteration and their median (goal: at least 0.8).
#include "bench/support/PeerComparison.h"
#include "platform/mediaservices/JTRZipArchive.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

const size_t kMegabytes = benchsupport::envSize("ZIP_BENCH_MB", 200);
constexpr const char* kFolder = "Library_2026-12-29-10-00-00_files";

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("zip-bench");
    return dir;
}

// Page-like content: row text with numbers and ids, and stretches of zeroes, so the
// compressor works about as hard as on a real library database.
void writeDatabaseLike(const std::string& path, size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::ofstream out(path, std::ios::binary);
    std::string page;
    for (size_t written = 0; written < bytes; written += page.size()) {
        page.clear();
        while (page.size() < 3500) {
            page += "track" + std::to_string(random() % 100000) + "|Artist " +
                    std::to_string(random() % 5000) + "|Album " + std::to_string(random() % 20000) +
                    "|" + std::to_string(random()) + "|";
            for (int i = 0; i < 8; ++i)
                page += char('a' + random() % 26);
        }
        page.resize(4096, '\0');
        out.write(page.data(), std::streamsize(std::min(page.size(), bytes - written)));
    }
}

void makeFolder() {
    std::string folder = workDir() + "/" + kFolder;
    std::filesystem::create_directories(folder + "/Artwork");
    size_t total = kMegabytes << 20;
    writeDatabaseLike(folder + "/Library.db", total * 9 / 10, 1);
    writeDatabaseLike(folder + "/Library.db-wal", total / 20, 2);
    std::mt19937 random(3);
    for (int i = 0; i < 20; ++i) {
        // Artwork is already compressed: random bytes.
        std::vector<char> jpeg(total / 20 / 20);
        for (auto& c : jpeg)
            c = char(random());
        std::ofstream(folder + "/Artwork/" + std::to_string(i) + ".jpg", std::ios::binary)
            .write(jpeg.data(), std::streamsize(jpeg.size()));
    }
}

double ours() {
    std::string archive = workDir() + "/ours.zip";
    std::filesystem::remove(archive);
    return benchsupport::timed([&] {
        platform::mediaservices::JTRZipArchive zip;
        zip.addFileAtPath(workDir() + "/" + kFolder);
        return zip.writeToFileAtPath(archive, nullptr);
    });
}

double peer() {
    std::string archive = workDir() + "/peer.zip";
    std::filesystem::remove(archive);
    // zip stores the names as given: run from the folder's parent, as ours stores them.
    return benchsupport::timePeer(
        {{"sh", "-c", "cd '" + workDir() + "' && exec zip -q -r peer.zip " + kFolder}});
}

// The goal: at least 0.8 of zip's speed.
void BM_ArchiveADatabaseFolder(benchmark::State& state) {
    benchsupport::compare(state, "zip", kMegabytes << 20, ours, peer, "archive: ");
}

} // namespace

BENCHMARK(BM_ArchiveADatabaseFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, makeFolder, workDir);
}
