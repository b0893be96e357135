// Resize options of any shape, as a property list, through the request's argument check and
// decoding and on to the resize itself, over a fixture media root holding a small JPEG and an
// empty file. Whatever the options, the request answers (an error or a written result) and
// nothing is written outside the media root. The same list goes as the adjustments and the
// options of a video transcode and as a single-pass export's options, over the same files
// (no movie: the movie bytes have a fuzzer of their own); each answers.
#include "photoderivatives/SkyshotAllowedRoots.h"
#include "photoderivatives/SkyshotDerivativeGenerator.h"
#include "photoderivatives/SkyshotDerivativeGeneratorProtocol.h"
#include "photoderivatives/SkyshotImageResizer.h"
#include "photoderivatives/SkyshotRequestOptions.h"
#include "photoderivatives/SkyshotServicesUtilities.h"
#include "photoderivatives/SkyshotVideoTranscoder.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/media/QIVideoAdjustments.h"
#include "platform/tube/Interface.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vips/vips8>

namespace {

namespace fs = std::filesystem;
using P = stillforge::SkyshotDerivativeGeneratorProtocol;

struct Fixture {
    stillforge::SkyshotAllowedRoots roots{{"/private/var/mobile/Media/"}};
    std::shared_ptr<const stillforge::SkyshotAllowedRoots> shared =
        std::make_shared<const stillforge::SkyshotAllowedRoots>(roots);
    Fixture() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string root = std::string(tmp ? tmp : "/tmp") + "/skyshot-fuzz-root";
        platform::setDeviceRoot(root);
        const std::string media = root + "/private/var/mobile/Media";
        fs::create_directories(media);
        if (VIPS_INIT("skyshot-fuzz") != 0)
            std::abort();
        vips::VImage::black(32, 24, vips::VImage::option()->set("bands", 3))
            .jpegsave((media + "/in.jpg").c_str());
        std::ofstream(media + "/empty.jpg");
    }
};

// A reply to wait for: every request must answer. Its state outlives the wait, since the
// answering thread may still hold it.
class Answer {
public:
    stillforge::SkyshotVideoReply reply() {
        return [state = state_](std::optional<std::string>, std::optional<platform::Error>) {
            std::lock_guard lock(state->lock);
            state->answered = true;
            state->changed.notify_all();
        };
    }
    void wait() {
        std::unique_lock lock(state_->lock);
        if (!state_->changed.wait_for(lock, std::chrono::seconds(60),
                                      [this] { return state_->answered; }))
            std::abort();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool answered = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

void videoRequests(Fixture& fixture, const platform::Value& list, const char* input) {
    const std::string out = "file:///private/var/mobile/Media/out.mov";
    platform::Array arguments{platform::Value(int64_t(1)), platform::Value(input), list,
                              platform::Value(out), list};
    if (!platform::tube::Interface::checkArguments(platform::tube::methodOf<P::TranscodeVideo>(),
                                                   arguments)
             .ok())
        return;
    auto [token, in, adjustments, destination, options] =
        P::TranscodeVideo::decodeArguments(arguments);
    platform::media::QIVideoAdjustments::initWithPropertyListDictionary(adjustments);
    Answer transcoded;
    stillforge::SkyshotVideoTranscoder(fixture.shared)
        .transcode(in, adjustments, destination, stillforge::SkyshotRequestOptions(options),
                   transcoded.reply());
    transcoded.wait();
    Answer exported;
    std::make_shared<stillforge::SkyshotDerivativeGenerator>(fixture.shared)
        ->singlePassTranscode(in, destination, stillforge::SkyshotRequestOptions(options),
                              exported.reply());
    exported.wait();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* fixture = new Fixture();
    auto options = platform::readPropertyList({data, size});
    if (!options.ok())
        return 0;
    const std::string out = "file:///private/var/mobile/Media/out.jpg";
    for (const char* input : {"file:///private/var/mobile/Media/in.jpg",
                              "file:///private/var/mobile/Media/empty.jpg"}) {
        platform::Array arguments{platform::Value(input), platform::Value(out), *options};
        if (!platform::tube::Interface::checkArguments(platform::tube::methodOf<P::ResizeImage>(),
                                                       arguments)
                 .ok())
            return 0;
        auto [in, destination, dictionary] = P::ResizeImage::decodeArguments(arguments);
        stillforge::SkyshotRequestOptions request(std::move(dictionary));
        stillforge::SkyshotServicesUtilities::targetSizeFromInputSize(
            {32, 24}, request.integer(stillforge::SkyshotServicesOptionMaximumPixelCountKey));
        stillforge::SkyshotImageResizer(fixture->roots).resize(in, destination, request);
        videoRequests(*fixture, *options, input);
        std::error_code ec;
        fs::remove(platform::DevicePath("/private/var/mobile/Media/out.jpg"), ec);
        fs::remove(platform::DevicePath("/private/var/mobile/Media/out.mov"), ec);
    }
    return 0;
}
