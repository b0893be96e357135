// Reads and writes a ~10 MB property list in both forms, and times Python's plistlib on the
// same files in the same run; each benchmark reports its speed-up over plistlib. The binary
// read also reports the memory it takes beside plistlib's: the resident bytes a fresh process
// of ours adds by reading the file, against plistlib's peak under tracemalloc.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fstream>
#include <malloc.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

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
    std::map<std::string, double> plistlibSeconds; // and plistlib's peak bytes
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

constexpr const char* kPlistlibScript = R"(
import plistlib, sys, timeit
def best(f):
    return min(timeit.repeat(f, number=1, repeat=2))
b = open(sys.argv[1], 'rb').read()
v = plistlib.loads(b)
print('binary_read', best(lambda: plistlib.loads(b)))
import tracemalloc
tracemalloc.start()
plistlib.loads(b)
print('binary_read_peak_bytes', tracemalloc.get_traced_memory()[1])
tracemalloc.stop()
print('binary_write', best(lambda: plistlib.dumps(v, fmt=plistlib.FMT_BINARY)))
if len(sys.argv) > 2:
    x = open(sys.argv[2], 'rb').read()
    print('xml_read', best(lambda: plistlib.loads(x)))
    print('xml_write', best(lambda: plistlib.dumps(v, fmt=plistlib.FMT_XML)))
)";

// Lines of "name seconds" from one python3 run over the files.
void timePlistlib(Fixture& f) {
    std::string script = f.dir + "/time_plistlib.py";
    std::ofstream(script) << kPlistlibScript;
    std::string command = "python3 '" + script + "' '" + f.dir + "/data.bplist'";
    if (!f.xml.empty())
        command += " '" + f.dir + "/data.xml'";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return;
    char name[64];
    double seconds;
    while (std::fscanf(p, "%63s %lf", name, &seconds) == 2)
        f.plistlibSeconds[name] = seconds;
    ::pclose(p);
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
    timePlistlib(f);
    measureOurRead(f);
    double plistlibPeak = f.plistlibSeconds["binary_read_peak_bytes"];
    std::fprintf(stderr,
                 "plist_bench: reading the binary file adds %.1f MB resident (peak %.1f MB); "
                 "plistlib's tracemalloc peak %.1f MB; ours / plistlib's = %.2f\n",
                 f.residentAdded / 1e6, f.peakAdded / 1e6, plistlibPeak / 1e6,
                 plistlibPeak > 0 ? f.residentAdded / plistlibPeak : 0.0);
}

// Runs op once an iteration and reports bytes/s and the ratio to plistlib's best time.
template <class Op>
void run(benchmark::State& state, const Data& file, const char* plistlibName, Op op) {
    if (file.empty()) {
        state.SkipWithError("no file in this form");
        return;
    }
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!op())
            state.SkipWithError("codec failed");
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    auto it = fixture().plistlibSeconds.find(plistlibName);
    if (it == fixture().plistlibSeconds.end() || state.iterations() == 0)
        return;
    double ours = elapsed / double(state.iterations());
    state.counters["plistlib_ms"] = it->second * 1e3;
    state.counters["speedup_vs_plistlib"] = it->second / ours;
}

bool readForm(const Data& file) {
    auto v = platform::readPropertyList({file.data(), file.size()});
    benchmark::DoNotOptimize(v);
    return v.ok();
}

bool writeForm(PropertyListFormat format) {
    auto d = platform::writePropertyList(fixture().value, format);
    benchmark::DoNotOptimize(d);
    return d.ok();
}

void BM_BinaryRead(benchmark::State& state) {
    run(state, fixture().binary, "binary_read", [] { return readForm(fixture().binary); });
    Fixture& f = fixture();
    double plistlibPeak = f.plistlibSeconds["binary_read_peak_bytes"];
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

BENCHMARK(BM_BinaryRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BinaryWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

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
