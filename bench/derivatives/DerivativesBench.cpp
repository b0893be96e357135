// Image derivatives made by the running service, each beside vipsthumbnail on the same file in
// the same run (goal: at least 1x): a 12 MP JPEG to 3 MP on the hardware path and on the
// software path (colour optimised for sharing), and a HEIC to a JPEG of the same size. Our
// time is the whole request: the call, the service's work and its reply.
// DERIVATIVES_BENCH_SIDE sets the longest side of the inputs (4000 by default: 4000x3000).
// Videos, beside ffmpeg on the same 1080p clip (DERIVATIVES_BENCH_SECONDS long, 4 by default):
// a poster frame at a quarter of the pixels (goal: at least 1x), and a transcode with the
// sharing preset against libx264 at the same size, rates and speed preset (goal: 0.9x; both
// make the same frames, so the time ratio is the frames-per-second ratio).
#include "bench/support/PeerComparison.h"
#include "photoderivatives/SkyshotDerivativeGeneratorProtocol.h"
#include "photoderivatives/launch/STFServiceDefinition.h"
#include "platform/foundation/DevicePath.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "tests/support/Device.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/MovieFixtures.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace tube = platform::tube;
using P = stillforge::SkyshotDerivativeGeneratorProtocol;

const int kSide = int(benchsupport::envSize("DERIVATIVES_BENCH_SIDE", 4000));
const int kTargetSide = kSide / 2; // a quarter of the pixels: 12 MP to 3 MP
const double kClipSeconds = double(benchsupport::envSize("DERIVATIVES_BENCH_SECONDS", 4));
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

bool posterFrame() {
    auto reply = service().callSync<P::GeneratePosterFrame>(
        url("clip1080.mov"), int64_t(1920 * 1080 / 4), url("poster.jpg"));
    return reply.ok() && !std::get<1>(*reply);
}

// Waits for the transcode's reply; the progress it hands back is not followed.
bool sharingTranscode() {
    auto answered = std::make_shared<std::promise<bool>>();
    auto done = answered->get_future();
    service().callWithProgress<P::TranscodeVideo>(
        url("clip1080.mov"), platform::Dictionary{}, url("ours.mov"),
        platform::Dictionary{
            {stillforge::SkyshotServicesOptionExportPresetKey, "MVAssetExportPresetSnapriver"},
            {stillforge::SkyshotServicesOptionOutputFileTypeKey, "com.reelvale.quicktime-movie"}},
        [answered](std::optional<std::string>, tube::MaybeError error) {
            answered->set_value(!error);
        },
        [answered](const platform::Error&) { answered->set_value(false); });
    return done.get();
}

std::vector<std::string> ffmpeg(std::vector<std::string> outputArguments) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin",          "-y", "-loglevel", "error",
                                  "-i",     host("clip1080.mov")};
    argv.insert(argv.end(), outputArguments.begin(), outputArguments.end());
    return argv;
}

void BM_PosterFrame1080p_VsFfmpeg(benchmark::State& state) {
    benchsupport::compare(
        state, "ffmpeg", 0, [&] { return benchsupport::timed(posterFrame); },
        [&] {
            return benchsupport::timePeer({ffmpeg({"-frames:v", "1", "-vf", "scale=960:540", "-q:v",
                                                   "3", peerDir() + "/poster.jpg"})});
        },
        "poster frame: ");
}

// The sharing preset: the picture within 640x640, H.264 at 1.5 Mb/s, AAC at 96 kb/s.
void BM_SharingTranscode1080p_VsFfmpeg(benchmark::State& state) {
    benchsupport::compare(
        state, "ffmpeg", 0, [&] { return benchsupport::timed(sharingTranscode); },
        [&] {
            return benchsupport::timePeer({ffmpeg(
                {"-vf", "scale=640:360:flags=bicubic", "-c:v", "libx264", "-preset", "veryfast",
                 "-b:v", "1500k", "-maxrate", "2250k", "-bufsize", "3000k", "-c:a", "aac", "-b:a",
                 "96k", "-movflags", "+faststart", peerDir() + "/peer.mov"})});
        },
        "sharing transcode (frames per second): ");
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
BENCHMARK(BM_PosterFrame1080p_VsFfmpeg)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharingTranscode1080p_VsFfmpeg)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// On the device, as its signed client.
int measure(int argc, char** argv) {
    std::filesystem::create_directories(host(""));
    testsupport::ImageFixtures::writeJpeg(host("photo.jpg"), kSide, kSide * 3 / 4, 1);
    testsupport::ImageFixtures::writeHeic(host("photo.heic"), kSide, kSide * 3 / 4);
    testsupport::MovieFixtures::writeFullHDClip(host("clip1080.mov"), kClipSeconds);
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
