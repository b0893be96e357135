// Reads and writes a ~10 MB property list in both forms, and times Python's plistlib on the
// same files in the same run, repetition by repetition: each benchmark reports the median of
// its speed-ups over plistlib with their spread. The binary
// read also reports the memory it takes beside plistlib's: the resident bytes a fresh process
// of ours adds by reading the file, against plistlib's peak under tracemalloc; and the medians
// of its two parts, decoding and freeing the value.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "bench/support/PeerComparison.h"
#include "platform/foundation/PropertyList.h"

using platform::Data;
using platform::PropertyListFormat;
using platform::Value;

namespace {

constexpr size_t kTargetBinaryBytes = size_t(10) << 20;

struct Fixture {
    std::string dir;
    Data binary;
    Data xml; // empty when the XML writer failed
    Value value;
    double plistlibPeak = 0; // plistlib's peak bytes reading the binary file
    double residentAdded = 0; // by our read of the binary file in a fresh process
    double peakAdded = 0;
};

Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

Value item(size_t i) {
    Data digest(32);
    uint64_t x = i * 0x9E3779B97F4A7C15ull + 1;
    for (auto& b : digest) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = uint8_t(x);
    }
    std::string title = i % 10 == 0 ? "R\xc3\xa9sum\xc3\xa9 \xe2\x84\x96" + std::to_string(i)
                                    : "Item number " + std::to_string(i);
    return platform::Dictionary{
        {"identifier", "com.example.item." + std::to_string(i)},
        {"index", int64_t(i)},
        {"size", int64_t(i * 7919 % 1000003)},
        {"score", double(i) * 0.37},
        {"enabled", i % 3 == 0},
        {"created", platform::Date(700000000.0 + double(i) * 1.5)},
        {"digest", std::move(digest)},
        {"title", std::move(title)},
        {"tags", platform::Array{"alpha", i % 2 ? "beta" : "gamma", int64_t(i % 7)}},
    };
}

platform::Array items(size_t count) {
    platform::Array all;
    all.reserve(count);
    for (size_t i = 0; i < count; ++i)
        all.push_back(item(i));
    return all;
}

// An array of records; a first try gives the bytes per record, so the binary form comes out
// near the target.
Value makeValue() {
    size_t trial = 20000;
    size_t trialBytes = platform::writeBinaryPropertyList(items(trial))->size();
    return items(trial * kTargetBinaryBytes / trialBytes);
}

void writeFile(const std::string& path, const Data& d) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
}

constexpr size_t kRepetitions = 7;

// One operation of plistlib's on a file, timed inside Python (its start is not counted), as
// the best of two: "<seconds>", or its tracemalloc peak for "binary_read_peak_bytes".
constexpr const char* kPlistlibScript = R"(
import plistlib, sys, timeit
op, path = sys.argv[1], sys.argv[2]
b = open(path, 'rb').read()
def best(f):
    return min(timeit.repeat(f, number=1, repeat=2))
if op == 'binary_read_peak_bytes':
    import tracemalloc
    tracemalloc.start()
    plistlib.loads(b)
    print(tracemalloc.get_traced_memory()[1])
elif op.endswith('_read'):
    print(best(lambda: plistlib.loads(b)))
else:
    v = plistlib.loads(b)
    fmt = plistlib.FMT_BINARY if op == 'binary_write' else plistlib.FMT_XML
    print(best(lambda: plistlib.dumps(v, fmt=fmt)))
)";

// plistlib's number for `op` over the file of its form, or -1 when Python could not say.
double runPlistlib(const Fixture& f, const std::string& op) {
    const std::string file = f.dir + (op.rfind("xml_", 0) == 0 ? "/data.xml" : "/data.bplist");
    std::string command = "python3 '" + f.dir + "/time_plistlib.py' " + op + " '" + file + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    double number = -1;
    if (std::fscanf(p, "%lf", &number) != 1)
        number = -1;
    return ::pclose(p) == 0 ? number : -1;
}

// Resident and peak resident bytes of this process, from /proc.
struct Resident {
    double now = 0;
    double peak = 0;
};

Resident resident() {
    std::ifstream status("/proc/self/status");
    Resident r;
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string name;
        double kilobytes = 0;
        fields >> name >> kilobytes;
        if (name == "VmRSS:")
            r.now = kilobytes * 1024;
        if (name == "VmHWM:")
            r.peak = kilobytes * 1024;
    }
    return r;
}

// In a fresh process with the default allocator, as a daemon starts: the file is in memory
// first, the peak is reset, and what reading it adds is printed.
int measureRead(const char* path) {
    std::ifstream in(path, std::ios::binary);
    Data file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak restarts from here
    Resident before = resident();
    auto v = platform::readPropertyList({file.data(), file.size()});
    Resident after = resident();
    if (!v.ok())
        return 1;
    std::printf("resident_added %.0f\npeak_added %.0f\n", after.now - before.now,
                after.peak - before.now);
    return 0;
}

void measureOurRead(Fixture& f) {
    std::string command = "'/proc/" + std::to_string(::getpid()) + "/exe' --measure-read '" +
                          f.dir + "/data.bplist'";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return;
    char name[64];
    double bytes;
    while (std::fscanf(p, "%63s %lf", name, &bytes) == 2) {
        if (std::string(name) == "resident_added")
            f.residentAdded = bytes;
        if (std::string(name) == "peak_added")
            f.peakAdded = bytes;
    }
    ::pclose(p);
}

void setUp() {
    Fixture& f = fixture();
    char pattern[] = "/tmp/plist_bench.XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    f.dir = pattern;
    f.value = makeValue();
    f.binary = std::move(*platform::writeBinaryPropertyList(f.value));
    writeFile(f.dir + "/data.bplist", f.binary);
    if (auto xml = platform::writeXmlPropertyList(f.value); xml.ok()) {
        f.xml = std::move(*xml);
        writeFile(f.dir + "/data.xml", f.xml);
    }
    std::fprintf(stderr, "plist_bench: binary %zu bytes, XML %zu bytes, %zu records\n",
                 f.binary.size(), f.xml.size(), f.value.count());
    std::ofstream(f.dir + "/time_plistlib.py") << kPlistlibScript;
    measureOurRead(f);
    double plistlibPeak = runPlistlib(f, "binary_read_peak_bytes");
    f.plistlibPeak = plistlibPeak;
    std::fprintf(stderr,
                 "plist_bench: reading the binary file adds %.1f MB resident (peak %.1f MB); "
                 "plistlib's tracemalloc peak %.1f MB; ours / plistlib's = %.2f\n",
                 f.residentAdded / 1e6, f.peakAdded / 1e6, plistlibPeak / 1e6,
                 plistlibPeak > 0 ? f.residentAdded / plistlibPeak : 0.0);
}

// Each iteration times op (the best of two, as plistlib's) and then plistlib on the same
// file: bytes/s, and the median of the iterations' speed-ups over plistlib.
template <class Op>
void run(benchmark::State& state, const Data& file, const char* plistlibName, Op op) {
    if (file.empty()) {
        state.SkipWithError("no file in this form");
        return;
    }
    auto ours = [&] {
        double best = -1;
        for (int i = 0; i < 2; ++i) {
            double seconds = benchsupport::timed(op);
            if (seconds < 0)
                return -1.0;
            best = best < 0 ? seconds : std::min(best, seconds);
        }
        return best;
    };
    benchsupport::compare(state, "plistlib", file.size(), ours,
                          [&] { return runPlistlib(fixture(), plistlibName); },
                          std::string(plistlibName) + " ");
}

bool readForm(const Data& file) {
    auto v = platform::readPropertyList({file.data(), file.size()});
    benchmark::DoNotOptimize(v);
    return v.ok();
}

// What a binary read's time splits into: decoding, and freeing the value it built (a large
// share, which the total alone hides).
struct ReadParts {
    std::vector<double> decodeSeconds;
    std::vector<double> freeSeconds;
};

bool readTimingParts(const Data& file, ReadParts& parts) {
    auto start = std::chrono::steady_clock::now();
    std::optional<platform::Result<Value>> v(platform::readPropertyList({file.data(), file.size()}));
    benchmark::DoNotOptimize(*v);
    auto decoded = std::chrono::steady_clock::now();
    bool ok = v->ok();
    v.reset();
    auto freed = std::chrono::steady_clock::now();
    parts.decodeSeconds.push_back(std::chrono::duration<double>(decoded - start).count());
    parts.freeSeconds.push_back(std::chrono::duration<double>(freed - decoded).count());
    return ok;
}

double medianMilliseconds(std::vector<double> seconds) {
    return benchsupport::spreadOf(std::move(seconds)).median * 1e3;
}

bool writeForm(PropertyListFormat format) {
    auto d = platform::writePropertyList(fixture().value, format);
    benchmark::DoNotOptimize(d);
    return d.ok();
}

void BM_BinaryRead(benchmark::State& state) {
    ReadParts parts;
    run(state, fixture().binary, "binary_read",
        [&parts] { return readTimingParts(fixture().binary, parts); });
    if (!parts.decodeSeconds.empty()) {
        state.counters["decode_ms"] = medianMilliseconds(parts.decodeSeconds);
        state.counters["free_ms"] = medianMilliseconds(parts.freeSeconds);
    }
    Fixture& f = fixture();
    double plistlibPeak = f.plistlibPeak;
    state.counters["resident_added_MB"] = f.residentAdded / 1e6;
    state.counters["plistlib_peak_MB"] = plistlibPeak / 1e6;
    if (plistlibPeak > 0)
        state.counters["memory_vs_plistlib"] = f.residentAdded / plistlibPeak;
}

void BM_BinaryWrite(benchmark::State& state) {
    run(state, fixture().binary, "binary_write",
        [] { return writeForm(PropertyListFormat::Binary); });
}

void BM_XmlRead(benchmark::State& state) {
    run(state, fixture().xml, "xml_read", [] { return readForm(fixture().xml); });
}

void BM_XmlWrite(benchmark::State& state) {
    run(state, fixture().xml, "xml_write", [] { return writeForm(PropertyListFormat::Xml); });
}

} // namespace

BENCHMARK(BM_BinaryRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRepetitions);
BENCHMARK(BM_BinaryWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRepetitions);
BENCHMARK(BM_XmlRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRepetitions);
BENCHMARK(BM_XmlWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRepetitions);

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--measure-read")
        return measureRead(argv[2]);
    // Keep freed memory in the heap, as a long-running daemon's heap does: otherwise glibc
    // hands the previous iteration's pages back and each iteration mostly measures the
    // kernel faulting them in again.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(fixture().dir, ec);
    return 0;
}
