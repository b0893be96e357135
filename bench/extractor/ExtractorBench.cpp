// Extracts a tar archive (500 MB in 5,000 files unless EXTRACTOR_BENCH_MB and
// EXTRACTOR_BENCH_FILES say otherwise) arriving over a Unix socket, as the transfer receiver
// gets it: frames of EXTRACTOR_BENCH_FRAME_KB (256) each supplied after the previous one
// completed. Each iteration also runs `bsdtar -x` reading the same archive from a socket, and
// reports our speed as a ratio to it, the median of five with its spread (goal: at least 1.2).
#include <benchmark/benchmark.h>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/PeerComparison.h"
#include "platform/extractor/FQExtractor.h"
#include "platform/foundation/ReadWrite.h"

using namespace benchsupport;
using namespace platform::extractor;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    std::string dir;
    std::string archive;
    size_t bytes = 0;
    size_t frame = 0;
};

Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

const std::string& workDir() { return fixture().dir; }

// Files of pseudo-random bytes in a hundred directories.
void writeArchive(const std::string& path, size_t totalBytes, size_t files) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
        std::abort();
    size_t fileSize = totalBytes / files;
    std::vector<uint64_t> words(fileSize / 8 + 1);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < files; ++i) {
        for (auto& w : words) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            w = x;
        }
        archive_entry* e = archive_entry_new();
        std::string name = "Bench.app/d" + std::to_string(i % 100) + "/f" + std::to_string(i);
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, la_int64_t(fileSize));
        archive_write_header(a, e);
        archive_write_data(a, words.data(), fileSize);
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Writes the archive file into one end of a socket pair from its own thread; the other end is
// returned.
int feedSocket(std::thread& feeder) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    feeder = std::thread([out = fds[1]] {
        int in = open(fixture().archive.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buf(1 << 20);
        ssize_t n;
        while ((n = read(in, buf.data(), buf.size())) > 0)
            if (!platform::writeAll(out, std::string_view(buf.data(), size_t(n))))
                break;
        close(in);
        close(out);
    });
    return fds[0];
}

std::string freshDestination(const char* name) {
    std::string dest = fixture().dir + "/" + name;
    std::error_code ec;
    fs::remove_all(dest, ec);
    fs::create_directories(dest);
    return dest;
}

// Fills a frame from the socket; a short frame only at the end.
platform::Data readFrame(int fd, size_t size) {
    platform::Data frame(size);
    size_t have = 0;
    while (have < size) {
        ssize_t n = read(fd, frame.data() + have, size - have);
        if (n <= 0)
            break;
        have += size_t(n);
    }
    frame.resize(have);
    return frame;
}

double runOurs() {
    std::string dest = freshDestination("ours");
    auto start = std::chrono::steady_clock::now();
    std::thread feeder;
    int fd = feedSocket(feeder);
    uint64_t offset = 0;
    auto extractor = FQExtractor::initWithPath(dest, nullptr, &offset);
    bool ok = true;
    for (;;) {
        platform::Data frame = readFrame(fd, fixture().frame);
        if (frame.empty())
            break;
        std::promise<bool> done;
        extractor->supplyBytes(std::move(frame), [&](std::optional<platform::Error> e, bool) {
            done.set_value(!e);
        });
        ok = done.get_future().get() && ok;
    }
    std::promise<bool> finished;
    extractor->finishStreamWithCompletionBlock(
        [&](std::optional<platform::Error> e) { finished.set_value(!e); });
    ok = finished.get_future().get() && ok;
    extractor.reset();
    close(fd);
    feeder.join();
    double seconds = secondsSince(start);
    return ok ? seconds : -1;
}

double runBsdtar() {
    std::string dest = freshDestination("bsdtar");
    auto start = std::chrono::steady_clock::now();
    std::thread feeder;
    int fd = feedSocket(feeder);
    int status = runPeer({{"bsdtar", "-x", "--no-same-owner", "-f", "-", "-C", dest}, fd});
    close(fd);
    feeder.join();
    double seconds = secondsSince(start);
    return status == 0 ? seconds : -1;
}

void BM_ExtractFromSocket(benchmark::State& state) {
    compare(state, "bsdtar", fixture().bytes, runOurs, runBsdtar);
}

void setUp() {
    Fixture& f = fixture();
    f.dir = makeWorkDir("extractor_bench");
    f.archive = f.dir + "/bench.tar";
    size_t total = envSize("EXTRACTOR_BENCH_MB", 500) << 20;
    size_t files = std::max<size_t>(1, envSize("EXTRACTOR_BENCH_FILES", 5000));
    f.frame = std::max<size_t>(1, envSize("EXTRACTOR_BENCH_FRAME_KB", 256)) << 10;
    writeArchive(f.archive, total, files);
    f.bytes = size_t(fs::file_size(f.archive));
    std::fprintf(stderr, "extractor_bench: %zu bytes in %zu files, frames of %zu bytes\n", f.bytes,
                 files, f.frame);
}

} // namespace

BENCHMARK(BM_ExtractFromSocket)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, setUp, workDir);
}
