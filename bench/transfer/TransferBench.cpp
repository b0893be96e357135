// The phone streams a 64 MiB app archive (TRANSFER_BENCH_MB; many small files and a few large
// ones) over the link into wareferryd, in frames of TRANSFER_BENCH_FRAME_KB (1024), from the
// hello to the transfer-done message: the watch extracts it as it arrives. Each iteration also
// runs `bsdtar -x` reading the same archive from a pipe onto the same file system, and reports
// our speed as a ratio to it, the median of seven with its spread (goal: at least 0.9). A second benchmark times the fixture watch
// app from the hello to the install-done message, through the registry's daemons. hopd,
// wareferryd, workspaced, Bundlewright and crated run under svcmgr on a fresh device, as in
// the process tests.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "appinstall/launch/FRYServiceDefinition.h"
#include "containers/launch/QRVServiceDefinition.h"
#include "installhelper/launch/ZEHServiceDefinition.h"
#include "platform/jqv/TrustStore.h"
#include "platform/tube/ExtensionSDK.h"
#include "workspace/launch/WSServiceDefinition.h"
#include "tests/support/ProcessProbe.h"
#include "tools/workspacectl/FixtureApp.h"
#include "bench/support/PeerComparison.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneAppTransfer.h"
#include "tools/phone/PhoneLink.h"

using namespace benchsupport;
namespace fs = std::filesystem;
using platform::Data;
using platform::Dictionary;

namespace {

// The identity the device is paired with, the link greets with and every transfer is opened for;
// all three have to match.
constexpr const char* kPhone = "3D5E7A10-2B4C-4F6E-8A9B-1C2D3E4F5A6B";

// What setUp makes once and the timed functions then use. The archive stays in memory for the
// whole run, so neither side reads it from disk.
struct Fixture {
    std::string dir;
    Data archive;
    std::vector<Data> frames; // the archive cut once, so no timed side copies it
    Data app; // the fixture watch app, packed
    // The size of a frame in bytes, not an index into frames.
    size_t frame = 0;
    std::unique_ptr<testsupport::Device> device;
    std::unique_ptr<phone::PhoneLink> link;
    // Counts the directories runBsdtar has extracted into, so that each run gets a new one.
    int destinations = 0;
};

Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

// Handed to runBenchmarks as a function because the directory has no name until setUp has run.
const std::string& workDir() { return fixture().dir; }

// Seven eighths of the bytes in 16 KiB files, the rest in four large ones.
void writeApp(const std::string& app, size_t total) {
    // For 64 MiB this makes four files of 2 MiB and 56 MiB / 16 KiB = 3584 small ones, which is 56
    // in each of the 64 directories.
    const size_t large = total / 8 / 4, small = 16 << 10;
    const size_t smallCount = (total - 4 * large) / small;
    // A xorshift generator with a fixed start, so every run packs the same bytes. The start must
    // not be zero, since xorshift would then give nothing but zeros.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    std::string block;
    auto fill = [&](size_t n) {
        block.resize(n);
        // Fills whole eight-byte words only. Both sizes asked for are multiples of eight as long
        // as the total is a whole number of MiB.
        for (size_t i = 0; i + 8 <= n; i += 8) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            std::memcpy(&block[i], &state, 8);
        }
        return block;
    };
    for (size_t i = 0; i < smallCount; ++i) {
        fs::path p = fs::path(app) / ("d" + std::to_string(i % 64)) / ("f" + std::to_string(i));
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << fill(small);
    }
    for (int i = 0; i < 4; ++i)
        std::ofstream(fs::path(app) / ("large" + std::to_string(i)), std::ios::binary) << fill(large);
}

// A stream the watch opened; retried while wareferryd still starts.
platform::Result<phone::PhoneAppTransfer> openStream() {
    // Makes up to 21 attempts in all. The last failure is returned as it is, so the caller has to
    // test the result.
    auto t = phone::PhoneAppTransfer::open(*fixture().link, kPhone, std::chrono::seconds(1));
    for (int attempt = 0; attempt < 20 && !t.ok(); ++attempt)
        t = phone::PhoneAppTransfer::open(*fixture().link, kPhone, std::chrono::seconds(1));
    return t;
}

// Returns the seconds from the hello to the done message, or -1 if any step failed. The stream is
// opened before the clock starts, so the retries in openStream don't count.
double runOurs() {
    Fixture& f = fixture();
    auto t = openStream();
    if (!t.ok())
        return -1;
    auto start = std::chrono::steady_clock::now();
    const Dictionary hello{{"T", 1}, {"SZ", uint64_t(f.archive.size()) * 2}, {"WI", "com.example.bench"},
                           {"P", false}, {"UI", true}};
    // The default of -1 makes a missing reply or one without ER count as a failure; only an
    // explicit 0 lets the frames go out.
    if (!t->sendDictionary(hello) || platform::getOr<int64_t>(t->next().value_or(Dictionary{}), "ER", -1) != 0)
        return -1;
    // The frames go out back to back, with no reply awaited between them.
    for (const Data& frame : f.frames)
        if (!t->sendData(frame))
            return -1;
    auto done = t->next();
    // The clock stops before the closing T 9 message, which is sent even when the transfer failed.
    double seconds = secondsSince(start);
    t->sendDictionary({{"T", 9}});
    return done && platform::getOr<int64_t>(*done, "T", 0) == 3 && platform::getOr<int64_t>(*done, "ER", -1) == 0
               ? seconds
               : -1;
}

// Returns the seconds bsdtar took, its start-up included, or -1 if it failed.
double runBsdtar() {
    Fixture& f = fixture();
    const std::string dest = f.dir + "/bsdtar-" + std::to_string(++f.destinations);
    fs::create_directories(dest);
    int pipeFds[2];
    // Close-on-exec keeps the write end out of bsdtar. If the child held a copy of it, it would
    // never see the end of its input.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    auto start = std::chrono::steady_clock::now();
    // A pipe holds far less than the archive, so the bytes must be written while bsdtar reads
    // them; writing them all before starting it would block for ever. A write may take only part
    // of what is left, hence the running position. Closing the write end is what tells bsdtar that
    // the archive is over.
    std::thread feeder([&, in = pipeFds[1]] {
        for (size_t at = 0; at < f.archive.size();) {
            ssize_t w = ::write(in, f.archive.data() + at, f.archive.size() - at);
            if (w <= 0)
                break;
            at += size_t(w);
        }
        ::close(in);
    });
    int status = runPeer({{"bsdtar", "-x", "--no-same-owner", "-f", "-", "-C", dest}, pipeFds[0]});
    ::close(pipeFds[0]);
    // The read end is closed before the join, so if bsdtar quit early the feeder can't stay
    // blocked on a full pipe that nobody reads.
    feeder.join();
    double seconds = secondsSince(start);
    // Deleting the tree comes after the time is taken, so it isn't charged to bsdtar.
    fs::remove_all(dest);
    return status == 0 ? seconds : -1;
}

void BM_TransferToTransferDone(benchmark::State& state) {
    compare(state, "bsdtar", fixture().archive.size(), runOurs, runBsdtar);
}

// The fixture app from the hello to the install done, installed again each time.
void BM_HelloToInstallDone(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto t = openStream();
        if (!t.ok()) {
            state.SkipWithError("no stream");
            return;
        }
        auto start = std::chrono::steady_clock::now();
        bool ok = t->sendDictionary({{"T", 1}, {"SZ", uint64_t(f.app.size()) * 4}, {"WI", "com.example.watchapp"},
                                     {"P", false}, {"UI", true}}) &&
                  t->next().has_value();
        // After a failure ok stays false and the rest of the loop sends nothing.
        for (const auto& piece : phone::PhoneAppTransfer::split(f.app, 20))
            ok = ok && t->sendData(piece);
        // The message awaited here ends the transfer, the one runOurs knows as T 3. T 4 goes out
        // only once it has come.
        ok = ok && t->next().has_value() && t->sendDictionary({{"T", 4}});
        std::optional<Dictionary> m;
        // Passes over any number of T 5 messages and leaves the first other one in m. If an
        // earlier step failed or the stream ended, m is empty and the test below reports it.
        while (ok && (m = t->next()) && platform::getOr<int64_t>(*m, "T", 0) == 5) {
        }
        if (!m || platform::getOr<int64_t>(*m, "T", 0) != 6 || platform::getOr<int64_t>(*m, "ER", -1) != 0) {
            state.SkipWithError("the install failed");
            return;
        }
        state.SetIterationTime(secondsSince(start));
    }
}

// Runs once, outside any timing. Any failure aborts, since neither benchmark could run without the
// device, the link and the packed archives.
void setUp() {
    Fixture& f = fixture();
    f.dir = makeWorkDir("transfer_bench");
    // The floor of 1 KiB matters: with a setting of 0 the loop that cuts the archive would never
    // advance.
    f.frame = std::max<size_t>(1, envSize("TRANSFER_BENCH_FRAME_KB", 1024)) << 10;
    writeApp(f.dir + "/app", envSize("TRANSFER_BENCH_MB", 64) << 20);
    auto packed = phone::PhoneAppTransfer::packDirectory(f.dir + "/app");
    if (!packed.ok())
        std::abort();
    f.archive = std::move(*packed);
    // The last frame is whatever remains: 2.5 MiB in frames of 1 MiB gives 1, 1 and 0.5.
    for (size_t at = 0; at < f.archive.size(); at += f.frame)
        f.frames.emplace_back(f.archive.begin() + long(at),
                              f.archive.begin() + long(std::min(at + f.frame, f.archive.size())));
    fs::remove_all(f.dir + "/app");
    f.device = std::make_unique<testsupport::Device>(testsupport::DeviceOptions{false, 1.0, true, false});
    auto& d = *f.device;
    const std::string item = d.scratch("item");
    if (!workspacectl::makeFixtureItem(item, workspacectl::FixtureAppLayout{}, JQV_TEST_CERTS))
        std::abort();
    auto packedApp = phone::PhoneAppTransfer::packDirectory(item);
    if (!packedApp.ok())
        std::abort();
    f.app = std::move(*packedApp);
    // The chain runs left to right and stops at the first failure. All of it has to be in place
    // before start() below.
    if (!d.addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath())).ok() ||
        !d.addService(installhelper::ZEHServiceDefinition(installhelper::ZEHBuiltProgramPath())).ok() ||
        !d.addService(workspaced::WSServiceDefinition(workspaced::WSBuiltProgramPath())).ok() ||
        !installhelper::ZEHRestoreInstallDaemonHome(d.root()).ok() ||
        !platform::tube::installExtensionPoints(d.root()).ok() ||
        !platform::jqv::installPlatformRootCertificate(d.root(), std::string(JQV_TEST_CERTS) + "/root.der"))
        std::abort();
    testsupport::letOthersThrough(d.root());
    // A successful start() doesn't yet mean that the link socket answers, so it is polled for up
    // to 20 seconds; the link is opened on it further down.
    if (!f.device->addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok() ||
        !f.device->addService(appinstall::FRYServiceDefinition(appinstall::FRYBuiltProgramPath())).ok() ||
        !f.device->start().ok() ||
        !testsupport::waitUntil([] {
            return platform::tube::UnixSocket::isLive(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        }, std::chrono::seconds(20)))
        std::abort();
    // Pairing comes first, so that the hello below is from a phone the device already knows.
    if (f.device->pairPhone({"--id", kPhone}).exitCode != 0)
        std::abort();
    auto link = phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
    if (!link.ok() || !(*link)->hello(kPhone, "Phone").ok())
        std::abort();
    f.link = std::move(*link);
    // Goes to stderr, to stay out of the results on standard output.
    std::fprintf(stderr, "transfer_bench: %zu archive bytes, frames of %zu bytes\n", f.archive.size(), f.frame);
}

} // namespace

BENCHMARK(BM_TransferToTransferDone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_HelloToInstallDone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv, setUp, workDir);
}
