// A 12 MP photo made smaller, ours beside the command-line peers in the same run: the
// transcoder's scaled decode to 3 MP against vipsthumbnail (goal: at least 1x, so that the
// derivative service's own goal is within reach), the destination path against vipsthumbnail
// and ImageMagick's `convert -thumbnail`, and HEIC to JPEG against both. Each line reports the
// peer's time over ours, and each side's peak RSS measured as a child process of its own.
// IMAGING_BENCH_SIDE sets the longest side of the input (4000 by default: 4000x3000).
#include "bench/support/PeerComparison.h"
#include "platform/imaging/GXImageDestination.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageSource.h"
#include "platform/imaging/QIQuince.h"
#include "tests/support/ImageFixtures.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform::imaging;

const int kSide = int(benchsupport::envSize("IMAGING_BENCH_SIDE", 4000));
const int kTargetSide = kSide / 2; // a quarter of the pixels: 12 MP to 3 MP
std::string gSelf;

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("imaging-bench");
    return dir;
}
std::string jpegInput() {
    return workDir() + "/photo.jpg";
}
std::string heicInput() {
    return workDir() + "/photo.heic";
}

void makeInputs() {
    testsupport::ImageFixtures::writeJpeg(jpegInput(), kSide, kSide * 3 / 4, 1);
    testsupport::ImageFixtures::writeHeic(heicInput(), kSide, kSide * 3 / 4);
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// Our two paths, as the derivative service runs them.
bool transcode(const std::string& input, const std::string& output) {
    std::string data;
    platform::Dictionary options{
        {kQuincePhotoDecompressionOption_MaxPixelSize, double(kTargetSide)}};
    return QIQuinceTranscodeImageFileToJPEG(input, &data, options, nullptr, -1) == 0 &&
           writeFile(output, data);
}
bool throughDestination(const std::string& input, const std::string& output) {
    auto source = GXImageSource::createWithURL(input);
    auto destination = GXImageDestination::createWithURL(output, "public.jpeg", 1);
    if (!source || !destination)
        return false;
    destination->addImageFromSource(
        source, 0,
        platform::Dictionary{{kGXImageDestinationImageMaxPixelSize, kTargetSide},
                             {kGXImageDestinationLossyCompressionQuality, 0.85}});
    return destination->finalize();
}

std::vector<std::string> vipsthumbnail(const std::string& input) {
    return {"vipsthumbnail",
            input,
            "-s",
            std::to_string(kTargetSide),
            "-o",
            workDir() + "/peer.jpg[Q=85]"};
}
std::vector<std::string> convertThumbnail(const std::string& input) {
    std::string size = std::to_string(kTargetSide);
    return {"convert",
            input,
            "-thumbnail",
            size + "x" + size,
            "-quality",
            "85",
            workDir() + "/peer-convert.jpg"};
}

// A child's peak RSS, in megabytes, or -1 when it failed. The child is started by a fresh
// copy of this program: a child spawned straight from this (large) process would have this
// process's peak counted in its own.
double peakRssOf(const std::vector<std::string>& args) {
    std::vector<std::string> spawner = {gSelf, "--peak-rss"};
    spawner.insert(spawner.end(), args.begin(), args.end());
    std::string report = workDir() + "/peak-rss";
    if (benchsupport::runPeer({spawner, -1, report}) != 0)
        return -1;
    std::ifstream in(report);
    double megabytes = -1;
    in >> megabytes;
    return megabytes;
}

// The spawner's side: runs argv, prints its peak RSS in megabytes.
int runMeasured(char** argv) {
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return 1;
    std::printf("%.1f\n", double(usage.ru_maxrss) / 1024);
    return 0;
}

// This program again, running one of our paths alone, so that its memory is its own.
std::vector<std::string> ourselves(const char* path, const std::string& input) {
    return {gSelf, "--imaging-one", path, input, workDir() + "/ours-alone.jpg"};
}

void reportRss(benchmark::State& state, const std::vector<std::string>& ours,
               const std::vector<std::string>& peer, const std::string& peerName) {
    state.counters["ours_peak_rss_mb"] = peakRssOf(ours);
    state.counters[peerName + "_peak_rss_mb"] = peakRssOf(peer);
}

template <class Ours>
void versus(benchmark::State& state, const std::string& peerName, const std::string& input,
            const char* ourPath, Ours ours, const std::vector<std::string>& peer,
            const std::string& label) {
    benchsupport::compare(
        state, peerName, 0, [&] { return benchsupport::timed([&] { return ours(); }); },
        [&] { return benchsupport::timePeer({peer}); }, label);
    reportRss(state, ourselves(ourPath, input), peer, peerName);
}

void BM_TranscodeJpegTo3MP_VsVipsthumbnail(benchmark::State& state) {
    versus(
        state, "vipsthumbnail", jpegInput(), "transcode",
        [] { return transcode(jpegInput(), workDir() + "/ours.jpg"); }, vipsthumbnail(jpegInput()),
        "transcoder jpeg: ");
}
void BM_DestinationJpegTo3MP_VsVipsthumbnail(benchmark::State& state) {
    versus(
        state, "vipsthumbnail", jpegInput(), "destination",
        [] { return throughDestination(jpegInput(), workDir() + "/ours.jpg"); },
        vipsthumbnail(jpegInput()), "destination jpeg: ");
}
void BM_DestinationJpegTo3MP_VsConvert(benchmark::State& state) {
    versus(
        state, "convert", jpegInput(), "destination",
        [] { return throughDestination(jpegInput(), workDir() + "/ours.jpg"); },
        convertThumbnail(jpegInput()), "destination jpeg: ");
}
void BM_TranscodeHeicToJpeg_VsVipsthumbnail(benchmark::State& state) {
    versus(
        state, "vipsthumbnail", heicInput(), "transcode",
        [] { return transcode(heicInput(), workDir() + "/ours.jpg"); }, vipsthumbnail(heicInput()),
        "transcoder heic: ");
}
void BM_TranscodeHeicToJpeg_VsConvert(benchmark::State& state) {
    versus(
        state, "convert", heicInput(), "transcode",
        [] { return transcode(heicInput(), workDir() + "/ours.jpg"); },
        convertThumbnail(heicInput()), "transcoder heic: ");
}

} // namespace

BENCHMARK(BM_TranscodeJpegTo3MP_VsVipsthumbnail)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK(BM_DestinationJpegTo3MP_VsVipsthumbnail)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK(BM_DestinationJpegTo3MP_VsConvert)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_TranscodeHeicToJpeg_VsVipsthumbnail)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_TranscodeHeicToJpeg_VsConvert)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    gSelf = "/proc/self/exe";
    if (argc >= 3 && std::strcmp(argv[1], "--peak-rss") == 0)
        return runMeasured(argv + 2);
    if (argc == 5 && std::strcmp(argv[1], "--imaging-one") == 0) {
        bool ok = std::strcmp(argv[2], "transcode") == 0 ? transcode(argv[3], argv[4])
                                                         : throughDestination(argv[3], argv[4]);
        return ok ? 0 : 1;
    }
    return benchsupport::runBenchmarks(argc, argv, makeInputs, workDir);
}
