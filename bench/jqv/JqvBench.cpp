// Validates a signed bundle of JQV_BENCH_MB megabytes (200 by default) with its sealed
// resources, and times `sha256sum` over the bundle's files in the same run; the validation
// reports its time as a ratio of sha256sum's (the goal is at most 1.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/jqv/JQV.h"
#include "platform/jqv/TrustStore.h"
#include "tools/xosign/Signer.h"
#include "tools/xosign/TestCertificates.h"
#include "tools/xosign/XOBuilder.h"

using platform::Data;

namespace {

// Builds a signed application bundle under a temporary device root and times its validation
// against sha256sum. The first benchmark call runs prepare(), which writes the bundle, signs it
// and measures sha256sum over the result; the path and that time stay in the shared Fixture. The
// validation loop then runs on the finished bundle, and its mean time is divided by the sha256sum
// time. main() deletes the temporary directory at the end.
constexpr size_t kFileBytes = size_t(4) << 20;

// dir is set early in prepare() so that main() can clean up after a failure, while ready is set
// last so that a half-made bundle is not measured. A sha256sumSeconds of 0 means there is no
// measurement.
struct Fixture {
    std::string dir;
    std::string bundle;
    double sha256sumSeconds = 0;
    bool ready = false;
};

Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

// Unset, non-numeric, zero and negative settings all end up as 200, because strtol gives 0 for
// text without a leading number.
size_t bundleMegabytes() {
    const char* text = std::getenv("JQV_BENCH_MB");
    long mb = text ? std::strtol(text, nullptr, 10) : 200;
    return mb > 0 ? size_t(mb) : 200;
}

bool writeBytes(const std::string& path, const Data& bytes) {
    return bool(platform::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// Files of 4 MiB and a tail of small ones, in a few directories.
bool writeResources(const std::string& bundle, size_t total) {
    Data chunk(kFileBytes);
    // Must not be zero, or every generated byte would be zero.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto& b : chunk) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = uint8_t(x);
    }
    size_t written = 0;
    for (size_t i = 0; written < total; ++i) {
        std::string sub = bundle + "/Assets" + std::to_string(i % 8);
        std::filesystem::create_directories(sub);
        // The random block is made once and only its first byte changes, which is enough to give
        // the 50 files of a 200 MB bundle different digests.
        chunk[0] = uint8_t(i);
        // The last file takes the remainder: 10 MB become files of 4, 4 and 2 MB.
        size_t n = std::min(kFileBytes, total - written);
        if (!writeBytes(sub + "/asset" + std::to_string(i) + ".bin", Data(chunk.begin(), chunk.begin() + long(n))))
            return false;
        written += n;
    }
    // These 200 files of 300 bytes come on top of total. Base.lproj must exist already; prepare()
    // creates it.
    for (int i = 0; i < 200; ++i)
        if (!writeBytes(bundle + "/Base.lproj/s" + std::to_string(i) + ".strings", Data(300, uint8_t(i))))
            return false;
    return true;
}

// Takes the best of three runs, to drop those slowed by other activity, and returns 0 if a run
// fails. The null-separated names keep file names with spaces whole.
double sha256sumSeconds(const std::string& bundle) {
    std::string command = "find '" + bundle + "' -type f -print0 | xargs -0 sha256sum > /dev/null";
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return 0;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Stops with false at the first step that fails.
bool prepare() {
    Fixture& f = fixture();
    // mkdtemp writes the final name into this buffer, so it has to be a writable array.
    char tmpl[] = "/tmp/jqv-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        return false;
    f.dir = tmpl;
    std::string root = f.dir + "/watch";
    if (!platform::createFreshDeviceRoot(root))
        return false;
    // Set before DevicePath is used below, so that the bundle lands under the temporary root.
    platform::setDeviceRoot(root);
    if (!platform::jqv::installPlatformRootCertificate(root, std::string(JQV_TEST_CERTS) + "/root.der"))
        return false;
    auto software = xosign::loadIdentity(JQV_TEST_CERTS, xosign::kSoftwareIdentity);
    if (!software)
        return false;
    f.bundle = platform::DevicePath("/Applications/Big.app");
    // Also creates the bundle directory itself, which the files below need.
    std::filesystem::create_directories(f.bundle + "/Base.lproj");
    if (!platform::writePropertyListFile(f.bundle + "/Info.plist",
                                         platform::Dictionary{{"BQBundleExecutable", "Big"}},
                                         platform::PropertyListFormat::Xml))
        return false;
    // The file name has to match the executable named in Info.plist.
    if (!writeBytes(f.bundle + "/Big", xosign::buildXO({xosign::sliceLayout(12, 9, false),
                                                         xosign::sliceLayout(16777228, 0, true)})))
        return false;
    if (!writeResources(f.bundle, bundleMegabytes() << 20))
        return false;
    xosign::SignParams params;
    params.signingId = "com.velbin.bench.big";
    params.identity = *software;
    // Signing follows all the writes, because a resource changed afterwards would no longer match
    // its seal.
    if (!xosign::signBundle(f.bundle, params))
        return false;
    // Measured after signing, so sha256sum also reads the files that signing added.
    f.sha256sumSeconds = sha256sumSeconds(f.bundle);
    f.ready = true;
    return true;
}

void BM_ValidateBundle(benchmark::State& state) {
    Fixture& f = fixture();
    // Preparation runs before the clock below starts, so it does not count in the ratio.
    if (!f.ready && !prepare()) {
        state.SkipWithError("could not make the bundle");
        return;
    }
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::optional<platform::Dictionary> info;
        if (JQVValidateSignatureAndCopyInfo(f.bundle, {}, &info) != 0) {
            state.SkipWithError("validation failed");
            return;
        }
    }
    // The mean per validation: three in 1.5 s give 0.5 s, and against 0.4 s for sha256sum the
    // ratio is 1.25.
    double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                  double(state.iterations());
    // Counts the requested resource size only, without the small files, the executable or the
    // signature.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bundleMegabytes() << 20));
    state.counters["sha256sum_ms"] = f.sha256sumSeconds * 1e3;
    if (f.sha256sumSeconds > 0)
        state.counters["ratio_vs_sha256sum"] = ours / f.sha256sumSeconds;
}

} // namespace

BENCHMARK(BM_ValidateBundle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The name is empty if the benchmark was filtered out or mkdtemp failed, and then there is
    // nothing to delete.
    if (!fixture().dir.empty())
        std::filesystem::remove_all(fixture().dir);
    return 0;
}
