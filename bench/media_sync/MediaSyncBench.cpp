// Decodes and encodes 100,000 media sync packages (a header, track inserts with song, album and
// artist, a few playlists) with our messages and with libprotobuf's generated code for the
// same .proto, in the same run; each benchmark reports our speed over libprotobuf's (the goal:
// at least 1).
#include "bench/support/PeerComparison.h"
#include "mediasync.pb.h"
#include "tools/mediasync/MediaSyncSampleStream.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::medialib::QMPMediaSyncPackage;

// Counts the header and the playlists as well as the tracks.
constexpr size_t kPackages = 100000;

// The three vectors run in parallel: index i is the same package as bytes, as libprotobuf's
// message and as ours. `bytes` is the total encoded size.
struct Fixture {
    std::vector<std::string> encoded;
    std::vector<velbin::mediasync::QMPMediaSyncPackage> theirs;
    std::vector<std::shared_ptr<QMPMediaSyncPackage>> ours;
    size_t bytes = 0;
};

// Built on the first call and shared by both benchmarks. It is held by pointer and never deleted,
// so no time goes into destroying 100,000 packages at exit.
const Fixture& fixture() {
    static Fixture* f = [] {
        auto* f = new Fixture;
        mediasync::MediaSyncSample sample;
        sample.playlists = 9;
        // One package is left for the header: 100000 - 1 - 9 = 99990 tracks.
        sample.tracks = uint32_t(kPackages) - 1 - sample.playlists;
        f->ours = mediasync::makeMediaSyncSamplePackages(sample);
        for (const auto& package : f->ours) {
            const platform::Data data = package->data();
            f->encoded.emplace_back(data.begin(), data.end());
            f->bytes += data.size();
            f->theirs.emplace_back();
            // libprotobuf must read our bytes and write back exactly the same ones, field order
            // included. Without this check the two sides could be timed on different work; a
            // mismatch ends the process before anything is measured.
            if (!f->theirs.back().ParseFromString(f->encoded.back()) ||
                f->theirs.back().SerializeAsString() != f->encoded.back()) {
                std::fprintf(stderr, "media_sync_bench: our messages disagree with libprotobuf\n");
                std::abort();
            }
        }
        std::fprintf(stderr, "media_sync_bench: %zu packages, %zu bytes\n", f->ours.size(),
                     f->bytes);
        return f;
    }();
    return *f;
}

// Passes the fixture and a package index to both callables, so they work on the same package for
// each index.
template <class Ours, class Theirs>
void compare(benchmark::State& state, Ours ours, Theirs theirs) {
    // The first benchmark to run builds the fixture here, ahead of the measured batches.
    const Fixture& f = fixture();
    benchsupport::compareBatches(
        state, "libprotobuf", f.bytes, f.ours.size(), [&](size_t i) { ours(f, i); },
        [&](size_t i) { theirs(f, i); });
}

void BM_Decode(benchmark::State& state) {
    compare(
        state,
        [](const Fixture& f, size_t i) {
            // The span views the stored string's bytes, so no copy is made here before decoding.
            const std::string& s = f.encoded[i];
            auto m = QMPMediaSyncPackage::initWithData(
                std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
            // Keeps the compiler from dropping a decode whose result is otherwise unused.
            benchmark::DoNotOptimize(m);
        },
        [](const Fixture& f, size_t i) {
            // A new message for each package, so its construction and destruction are part of the
            // peer's time.
            velbin::mediasync::QMPMediaSyncPackage m;
            bool ok = m.ParseFromString(f.encoded[i]);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(m);
        });
}

void BM_Encode(benchmark::State& state) {
    compare(
        state,
        [](const Fixture& f, size_t i) {
            // The packages already exist in the fixture, so only producing the bytes is timed, not
            // filling in the fields.
            auto d = f.ours[i]->data();
            benchmark::DoNotOptimize(d);
        },
        [](const Fixture& f, size_t i) {
            // Starts empty each time, so the peer pays for allocating its output too.
            std::string s;
            f.theirs[i].SerializeToString(&s);
            benchmark::DoNotOptimize(s);
        });
}

} // namespace

BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The stock main is enough because the fixture builds itself on demand; a filter that selects no
// benchmark never builds it.
BENCHMARK_MAIN();
