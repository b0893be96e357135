/*
 * Has skyshot make a 12 MP photo and a short clip, asks Stillforge through it for a smaller
 * derivative of each, and keeps copies of both results. photoDerivativeStep runs first and creates
 * the media directory under the run's root that posterFrameStep and `keep` also use. Each request
 * ends by asking for the derivative's size, and the whole output has to match the expected lines
 * before anything is copied.
 */
#include "tools/watch/demo/PhotoSteps.h"

#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"

#include <filesystem>

namespace watch::demo {

namespace {

constexpr const char* kService = "com.velbin.stillforge";
constexpr const char* kPhoto = "file:///private/var/mobile/Media/DCIM/IMG_0001.JPG";
constexpr const char* kDerivative = "file:///private/var/mobile/Media/DCIM/IMG_0001-3MP.jpg";
constexpr const char* kScreens = "var/screens/stillforge";
constexpr const char* kClip = "file:///private/var/mobile/Media/DCIM/IMG_0002.MOV";
constexpr const char* kPoster = "file:///private/var/mobile/Media/DCIM/IMG_0002-poster.jpg";

bool keep(DemoRun& run, const std::string& leaf) {
    std::error_code ec;
    // The target is relative to the working directory, while the source lies under the run's root.
    // An error from creating it is not tested here, because copy_file sets `ec` anew and fails if
    // the directory is missing.
    std::filesystem::create_directories(kScreens, ec);
    const std::string kept = std::string(kScreens) + "/" + leaf;
    std::filesystem::copy_file(run.root() + "/private/var/mobile/Media/DCIM/" + leaf, kept,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return run.fail("The derivative could not be kept in " + std::string(kScreens) + ": " +
                        ec.message() + ".");
    run.say("the derivative is kept as " + kept);
    return true;
}

// A 1280x720 clip made by skyshot, its poster frame asked for a quarter of its pixels.
bool posterFrameStep(DemoRun& run) {
    // 1280 x 720 is 921600 pixels; the limit of 230400 is a quarter of that, which halves each
    // side to the 640x360 expected below.
    auto poster = run.run("skyshot", {"--root", run.root(), "clip", kClip, "1280", "720", "2",
                                      "poster", kClip, "230400", kPoster, "size", kPoster});
    const std::vector<std::string> expected = {std::string("clip ") + kClip,
                                               std::string("poster ") + kPoster,
                                               std::string("size ") + kPoster + " 640x360"};
    if (!poster.ok() || linesOf(poster.out) != expected)
        return run.failed("Stillforge did not make the clip's poster frame", poster);
    run.say("IMG_0002.MOV 1280x720 -> poster frame IMG_0002-poster.jpg 640x360");
    return keep(run, "IMG_0002-poster.jpg");
}

} // namespace

bool photoDerivativeStep(DemoRun& run) {
    std::error_code ec;
    std::filesystem::create_directories(run.root() + "/private/var/mobile/Media/DCIM", ec);
    // 4000 x 3000 is 12000000 pixels, four times the maximum of 3000000, so each side is halved
    // and 2000x1500 meets the limit exactly.
    auto resized =
        run.run("skyshot", {"--root", run.root(), "photo", kPhoto, "4000", "3000", "resize", kPhoto,
                            kDerivative, "SkyshotServicesOptionMaximumPixelCountKey=int:3000000",
                            "size", kDerivative});
    const auto lines = linesOf(resized.out);
    const std::vector<std::string> expected = {std::string("photo ") + kPhoto + " 4000x3000",
                                               std::string("resized ") + kDerivative,
                                               std::string("size ") + kDerivative + " 2000x1500"};
    if (!resized.ok() || lines != expected)
        return run.failed("Stillforge did not resize the 12 MP photo to 3 MP", resized);
    // The sentence depends on the log: without a start line for the service, it claims only that
    // Stillforge answered.
    const auto started = linesWith(serviceManagerLog(run), std::string(kService) + ": started");
    run.say(started.empty() ? "Stillforge answered skyshot"
                            : "svcmgr started Stillforge for skyshot's first request");
    run.say("IMG_0001.JPG 4000x3000 (12 MP) -> IMG_0001-3MP.jpg 2000x1500 (3 MP)");
    return keep(run, "IMG_0001-3MP.jpg") && posterFrameStep(run);
}

} // namespace watch::demo
