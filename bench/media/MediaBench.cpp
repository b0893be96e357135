// A 1080p H.264 + AAC clip, ours beside the ffmpeg command line in the same run: a poster
// frame against `ffmpeg -frames:v 1 -vf scale` (goal: at least 1x), a passthrough remux
// against `ffmpeg -c copy` (at least 1x), and the sharing preset's transcode against ffmpeg
// with libx264 at the same size and rates (at least 0.9x; one clip, so the time ratio is the
// frames-per-second ratio). Each line reports the peer's time over ours.
// MEDIA_BENCH_SECONDS sets the clip's length (5 by default).
#include "bench/support/PeerComparison.h"
#include "platform/media/MVAsset.h"
#include "platform/media/MVAssetExportSession.h"
#include "platform/media/MVAssetImageGenerator.h"
#include "tests/support/MovieFixtures.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace platform::media;

// Read once during static initialization, so the clip's length is fixed before main runs.
const double kSeconds = double(benchsupport::envSize("MEDIA_BENCH_SECONDS", 5));
// Serves both sides: the bounding box for our generator and the width in ffmpeg's scale filter. A
// 1920x1080 frame scaled to width 320 comes out as 320x180.
constexpr int kPosterSide = 320;

// The directory is made on the first call and stays the same for the whole process, so the clip
// and both sides' outputs land together.
const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("media-bench");
    return dir;
}
std::string clip() {
    return workDir() + "/clip.mov";
}

// Handed to runBenchmarks by main. Every export, poster and ffmpeg command here reads the clip
// that this writes.
void makeInputs() {
    testsupport::MovieFixtures::writeFullHDClip(clip(), kSeconds);
}

bool poster() {
    // The asset is opened inside the timed call, because the ffmpeg process also has to open the
    // clip in each run.
    MVAssetImageGenerator generator(MVAsset::assetWithURL(clip()));
    generator.setAppliesPreferredTrackTransform(true);
    generator.setMaximumSize({kPosterSide, kPosterSide});
    auto image = generator.copyImageAtTimeZero();
    if (!image)
        return false;
    auto jpeg = image->jpegData(0.8);
    if (!jpeg)
        return false;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the write counts in our time.
    std::ofstream(workDir() + "/ours.jpg", std::ios::binary).write(jpeg->data(), jpeg->size());
    return true;
}

// Makes the asynchronous export blocking, so that its whole duration can be timed. Only a
// completed status counts as success; any other end state gives false.
bool exportWith(const char* preset) {
    auto session =
        MVAssetExportSession::exportSessionWithAsset(MVAsset::assetWithURL(clip()), preset);
    session->setOutputURL(workDir() + "/ours.mov");
    session->setOutputFileType(MVFileTypeReelvaleMovie);
    // The completion handler holds a reference to this local, so the function has to wait for the
    // handler before it returns.
    std::promise<void> done;
    session->exportAsynchronouslyWithCompletionHandler([&done] { done.set_value(); });
    done.get_future().wait();
    return session->status() == MVAssetExportSessionStatusCompleted;
}

// Builds a full argument list around the clip. ffmpeg applies options to the file named after
// them, so `middle` goes between the input and the output. -y lets a later iteration overwrite the
// output of an earlier one.
std::vector<std::string> ffmpeg(std::vector<std::string> middle, const std::string& out) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", clip()};
    args.insert(args.end(), middle.begin(), middle.end());
    args.push_back(workDir() + "/" + out);
    return args;
}

// `ours` returns success as a bool and gets its time from `timed`; `peer` is a whole command line,
// started anew for each measurement. The lambdas capture by reference, which holds because compare
// uses them before this call returns.
template <class Ours>
void versus(benchmark::State& state, Ours ours, const std::vector<std::string>& peer,
            const std::string& label) {
    benchsupport::compare(
        state, "ffmpeg", 0, [&] { return benchsupport::timed([&] { return ours(); }); },
        [&] { return benchsupport::timePeer({peer}); }, label);
}

void BM_PosterFrame_VsFfmpeg(benchmark::State& state) {
    // The -2 makes ffmpeg derive the height from the aspect ratio and keep it even.
    versus(state, poster,
           ffmpeg({"-frames:v", "1", "-vf", "scale=" + std::to_string(kPosterSide) + ":-2", "-q:v",
                   "4"},
                  "peer.jpg"),
           "poster frame: ");
}

void BM_PassthroughRemux_VsFfmpeg(benchmark::State& state) {
    // Both sides copy the compressed samples into a new movie without encoding them again.
    versus(
        state, [] { return exportWith(MVAssetExportPresetPassthrough); },
        ffmpeg({"-c", "copy", "-f", "mov"}, "peer.mov"), "passthrough remux: ");
}

void BM_SharingTranscode_VsFfmpeg(benchmark::State& state) {
    // The peer's width and bit rates come from the same preset that our session exports with, so a
    // change to the preset moves both sides.
    const MVExportPreset* p = MVAssetExportSession::presetNamed(MVAssetExportPresetSnapriver);
    // Whole kilobits only, the rest is dropped: 128500 bits becomes "128k".
    auto kbps = [](int64_t bits) { return std::to_string(bits / 1000) + "k"; };
    // The peak rate is one and a half times the target and the buffer twice the target: a preset
    // of 2000000 bits gives 2000k, 3000k and 4000k.
    versus(
        state, [] { return exportWith(MVAssetExportPresetSnapriver); },
        ffmpeg({"-vf",      "scale=" + std::to_string(p->maximumWidth) + ":-2",
                "-c:v",     "libx264",
                "-preset",  "veryfast",
                "-b:v",     kbps(p->videoBitRate),
                "-maxrate", kbps(p->videoBitRate * 3 / 2),
                "-bufsize", kbps(p->videoBitRate * 2),
                "-c:a",     "aac",
                "-b:a",     kbps(p->audioBitRate),
                "-ar",      "44100",
                "-ac",      "2",
                "-f",       "mov"},
               "peer.mov"),
        "sharing transcode (fps ratio): ");
}

} // namespace

// Manual time makes the library report the durations handed to it instead of timing the loop body,
// which runs both sides. The fixed count replaces its automatic choice of iterations.
BENCHMARK(BM_PosterFrame_VsFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_PassthroughRemux_VsFfmpeg)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK(BM_SharingTranscode_VsFfmpeg)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, makeInputs, workDir);
}
