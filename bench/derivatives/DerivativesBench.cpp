// Image derivatives made by the running service, each beside vipsthumbnail on the same file in
// the same run (goal: at least 1x): a 12 MP JPEG to 3 MP on the hardware path and on the
// software path (colour optimised for sharing), and a HEIC to a JPEG of the same size. Our
// time is the whole request: the call, the service's work and its reply.
// DERIVATIVES_BENCH_SIDE sets the longest side of the inputs (4000 by default: 4000x3000).
#include "bench/support/PeerComparison.h"
#include "photoderivatives/SkyshotDerivativeGeneratorProtocol.h"
#include "photoderivatives/launch/STFServiceDefinition.h"
#include "platform/foundation/DevicePath.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "tests/support/Device.h"
#include "tests/support/ImageFixtures.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace tube = platform::tube;
using P = stillforge::SkyshotDerivativeGeneratorProtocol;

const int kSide = int(benchsupport::envSize("DERIVATIVES_BENCH_SIDE", 4000));
const int kTargetSide = kSide / 2; // a quarter of the pixels: 12 MP to 3 MP
constexpr const char* kMedia = "/private/var/mobile/Media/Bench";

std::string url(const std::string& name) {
    return std::string("file://") + kMedia + "/" + name;
}
std::string host(const std::string& name) {
    return platform::DevicePath(std::string(kMedia) + "/" + name);
}
const std::string& peerDir() {
    static const std::string dir = benchsupport::makeWorkDir("derivatives-bench");
    return dir;
}

tube::Proxy<P>& service() {
    static auto* proxy = [] {
        auto connection = tube::Connection::create(stillforge::kSkyshotServiceName);
        connection->setEventHandler([](const tube::Event&) {});
        connection->resume();
        return new tube::Proxy<P>(connection);
    }();
    return *proxy;
}

bool resize(const std::string& input, const std::string& output, platform::Dictionary options) {
    auto reply = service().callSync<P::ResizeImage>(url(input), url(output), options);
    return reply.ok() && !std::get<1>(*reply);
}

std::vector<std::string> vipsthumbnail(const std::string& input, int side) {
    return {"vipsthumbnail",      host(input), "-s",
            std::to_string(side), "-o",        peerDir() + "/peer.jpg[Q=85]"};
}

void versus(benchmark::State& state, const std::string& input, platform::Dictionary options,
            int peerSide, const std::string& label) {
    benchsupport::compare(
        state, "vipsthumbnail", 0,
        [&] { return benchsupport::timed([&] { return resize(input, "ours.jpg", options); }); },
        [&] { return benchsupport::timePeer({vipsthumbnail(input, peerSide)}); }, label);
}

void BM_HardwareJpegTo3MP_VsVipsthumbnail(benchmark::State& state) {
    versus(state, "photo.jpg",
           {{stillforge::SkyshotServicesOptionMaximumPixelCountKey,
             int64_t(kTargetSide) * kTargetSide * 3 / 4}},
           kTargetSide, "hardware path: ");
}
void BM_SoftwareJpegTo3MP_VsVipsthumbnail(benchmark::State& state) {
    versus(state, "photo.jpg",
           {{stillforge::SkyshotServicesOptionMaximumPixelCountKey,
             int64_t(kTargetSide) * kTargetSide * 3 / 4},
            {stillforge::SkyshotServicesOptionColorOutputKey,
             int64_t(stillforge::SkyshotColorOutputOptimizeForSharing)}},
           kTargetSide, "software path: ");
}
void BM_HeicToJpeg_VsVipsthumbnail(benchmark::State& state) {
    versus(state, "photo.heic", {}, kSide, "heic to jpeg: ");
}

BENCHMARK(BM_HardwareJpegTo3MP_VsVipsthumbnail)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareJpegTo3MP_VsVipsthumbnail)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeicToJpeg_VsVipsthumbnail)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// On the device, as its signed client.
int measure(int argc, char** argv) {
    std::filesystem::create_directories(host(""));
    testsupport::ImageFixtures::writeJpeg(host("photo.jpg"), kSide, kSide * 3 / 4, 1);
    testsupport::ImageFixtures::writeHeic(host("photo.heic"), kSide, kSide * 3 / 4);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

int drive(int argc, char** argv) {
    testsupport::Device device(testsupport::DeviceOptions{false, testsupport::kTestTimeScale});
    if (!device.addService(stillforge::STFServiceDefinition(stillforge::STFBuiltProgramPath()))
             .ok() ||
        !device.start().ok()) {
        std::fprintf(stderr, "derivatives_bench: the device did not start\n");
        return 1;
    }
    std::vector<std::string> args{"--measure"};
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    auto result =
        device.run(std::filesystem::canonical("/proc/self/exe"), args, {}, std::chrono::hours(1));
    std::fwrite(result.out.data(), 1, result.out.size(), stdout);
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    return result.exitCode;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) {
        argv[1] = argv[0];
        return measure(argc - 1, argv + 1);
    }
    return drive(argc, argv);
}
