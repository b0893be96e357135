// Deflates and inflates a batch of ICS texts (0.5 to 40 KiB; ICSCOMPRESS_COUNT of them,
// 10,000 unless set) with JAVSqueeze and JAVFluff and with zlib's compress2 and uncompress in
// the same run; each benchmark reports both rates in MB/s of ICS text and our speed over
// zlib's (the goal: at least 0.8).
#include <benchmark/benchmark.h>

#include "bench/support/PeerComparison.h"
#include "calendarsync/JXDataAgendakitSync.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Generates one batch of calendar texts, then times squeezing and fluffing it text by text against
// zlib. Both benchmarks go through compare(), which takes the batch from fixture(), hands a pair
// of per-text functions to compareBatches and turns the resulting times into throughput. The batch
// is built on first use, with each text squeezed and checked, so the inflating benchmark gives
// both sides the bytes that JAVSqueeze made.
constexpr size_t kSmallest = 512;
// Both bounds can be drawn. The lower one has to stay above 15, because icsText subtracts 15 from
// the size.
constexpr size_t kLargest = 40 * 1024;

const char* const kWords[] = {"Dentist", "Standup", "Quarterly review", "Lunch with Sam",
                              "Flight", "Gym", "Call the bank", "School run", "Concert",
                              "Project kickoff", "1:1", "Board meeting", "Birthday"};

// Returns exactly size bytes: whole events are added until the text is long enough, then it is cut
// to leave room for the 15-byte closing line. For size 512 it is cut to 497 and 497 + 15 = 512, so
// the last event may stop mid-line.
std::string icsText(size_t index, size_t size, std::mt19937& random) {
    auto word = [&] { return kWords[random() % std::size(kWords)]; };
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velbin//Agenda//EN\r\n";
    for (size_t event = 0; ics.size() < size; ++event) {
        char stamp[32];
        // Days stop at 28 so that the date exists in every month.
        std::snprintf(stamp, sizeof stamp, "2026%02zu%02zuT%02zu%02zu00Z", 1 + random() % 12,
                      1 + random() % 28, random() % 24, random() % 60);
        ics += "BEGIN:VEVENT\r\nUID:" + std::to_string(index) + "-" + std::to_string(event) +
               "-" + std::to_string(random()) + "@example.org\r\nDTSTAMP:" + stamp +
               "\r\nDTSTART:" + stamp + "\r\nSUMMARY:" + word() + "\r\nLOCATION:" + word() +
               " room " + std::to_string(random() % 500) + "\r\nDESCRIPTION:" + word() + ", " +
               word() + " and " + word() + "\r\nEND:VEVENT\r\n";
    }
    ics.resize(size - 15);
    return ics + "END:VCALENDAR\r\n";
}

// plain[i] and squeezed[i] belong to the same text, and bytes sums the plain sizes only.
struct Fixture {
    std::vector<Bytes> plain;
    std::vector<Bytes> squeezed;
    size_t bytes = 0;
};

// Built by the first caller and kept until the process ends, so the second benchmark reuses the
// batch.
const Fixture& fixture() {
    static Fixture* f = [] {
        auto* f = new Fixture;
        const size_t count = benchsupport::envSize("ICSCOMPRESS_COUNT", 10000);
        // The fixed seed gives repeated runs of one build the same batch.
        std::mt19937 random(20261228);
        std::uniform_int_distribution<size_t> sizes(kSmallest, kLargest);
        for (size_t i = 0; i < count; ++i) {
            std::string text = icsText(i, sizes(random), random);
            f->plain.emplace_back(text.begin(), text.end());
            auto squeezed = JAVSqueeze(f->plain.back());
            // A text that does not come back unchanged ends the run, so no speed is reported for a
            // lossy round trip.
            if (!squeezed || JAVFluff(*squeezed) != f->plain.back()) {
                std::fprintf(stderr, "icscompress_bench: text %zu does not round-trip\n", i);
                std::abort();
            }
            f->squeezed.push_back(std::move(*squeezed));
            f->bytes += text.size();
        }
        std::fprintf(stderr, "icscompress_bench: %zu texts, %zu bytes\n", count, f->bytes);
        return f;
    }();
    return *f;
}

template <class Ours, class Zlib> void compare(benchmark::State& state, Ours ours, Zlib zlib) {
    const Fixture& f = fixture();
    benchsupport::compareBatches(state, "zlib", f.bytes, f.plain.size(),
                                 [&](size_t i) { ours(f, i); }, [&](size_t i) { zlib(f, i); });
    // Without this check the lookups below would insert zero counters and divide by them.
    if (state.counters.count("ours_ms") == 0)
        return;
    const double megabytes = double(f.bytes) / 1e6;
    // Milliseconds become seconds first: 200 MB in 400 ms is 200 / 0.4 = 500 MB/s.
    state.counters["ours_MBps"] = megabytes / (state.counters["ours_ms"] / 1e3);
    state.counters["zlib_MBps"] = megabytes / (state.counters["zlib_ms"] / 1e3);
}

void BM_Squeeze(benchmark::State& state) {
    compare(
        state,
        [](const Fixture& f, size_t i) {
            auto out = JAVSqueeze(f.plain[i]);
            benchmark::DoNotOptimize(out);
        },
        [](const Fixture& f, size_t i) {
            // compressBound is zlib's worst case, so the buffer cannot be too small; compress2
            // then lowers length to the real size.
            uLongf length = compressBound(uLong(f.plain[i].size()));
            Bytes out(length);
            int code = compress2(out.data(), &length, f.plain[i].data(), uLong(f.plain[i].size()),
                                 Z_DEFAULT_COMPRESSION);
            out.resize(length);
            benchmark::DoNotOptimize(code);
            benchmark::DoNotOptimize(out);
        });
}

void BM_Fluff(benchmark::State& state) {
    compare(
        state,
        [](const Fixture& f, size_t i) {
            auto out = JAVFluff(f.squeezed[i]);
            benchmark::DoNotOptimize(out);
        },
        [](const Fixture& f, size_t i) {
            // zlib is told the size to expect; JAVFluff has to find it out.
            uLongf length = uLongf(f.plain[i].size());
            Bytes out(length);
            int code = uncompress(out.data(), &length, f.squeezed[i].data(),
                                  uLong(f.squeezed[i].size()));
            benchmark::DoNotOptimize(code);
            benchmark::DoNotOptimize(out);
        });
}

} // namespace

BENCHMARK(BM_Squeeze)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Fluff)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
