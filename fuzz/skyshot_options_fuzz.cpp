// Resize options of any shape, as a property list, through the request's argument check and
// decoding and on to the resize itself, over a fixture media root holding a small JPEG and an
// empty file. Whatever the options, the request answers (an error or a written result) and
// nothing is written outside the media root.
#include "photoderivatives/SkyshotAllowedRoots.h"
#include "photoderivatives/SkyshotDerivativeGeneratorProtocol.h"
#include "photoderivatives/SkyshotImageResizer.h"
#include "photoderivatives/SkyshotRequestOptions.h"
#include "photoderivatives/SkyshotServicesUtilities.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Interface.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vips/vips8>

namespace {

namespace fs = std::filesystem;
using P = stillforge::SkyshotDerivativeGeneratorProtocol;

struct Fixture {
    stillforge::SkyshotAllowedRoots roots{{"/private/var/mobile/Media/"}};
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
        std::error_code ec;
        fs::remove(platform::DevicePath("/private/var/mobile/Media/out.jpg"), ec);
    }
    return 0;
}
