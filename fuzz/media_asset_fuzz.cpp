// Bytes opened as a movie: the first byte picks a container start put in front of the rest
// (or none). The asset's duration, tracks, display matrix and items are read, and the first
// picture of a small enough video track is decoded. A refusal is fine; a crash, a hang or
// unbounded memory is not.
#include "platform/media/MVAsset.h"
#include "platform/media/MVAssetImageGenerator.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace platform::media;

namespace {

const std::string kStarts[] = {
    std::string("\0\0\0\x14"
                "ftypqt  \0\0\0\0qt  ",
                20),
    std::string("\0\0\0\x18"
                "ftypisom\0\0\x02\0isommp41",
                24),
    "",
};

// Decoding is bounded by the media limits; the fuzzer keeps to small pictures so that each
// run stays quick.
constexpr double kFuzzedPixelCount = 1 << 20;

const std::string& scratchFile() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "media_asset_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        av_log_set_level(AV_LOG_QUIET);
        return pattern + "/input.mov";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string bytes = kStarts[data[0] % std::size(kStarts)] +
                        std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    auto asset = MVAsset::assetWithURL(scratchFile());
    if (!asset)
        std::abort(); // a regular file always makes an asset
    (void)asset->duration().seconds();
    for (const auto& item : asset->metadata())
        (void)item.value.size();
    auto video = asset->firstVideoTrack();
    if (!video)
        return 0;
    MVSize shown = video->displaySize();
    if (shown.width * shown.height > kFuzzedPixelCount)
        return 0;
    MVAssetImageGenerator generator(asset);
    generator.setAppliesPreferredTrackTransform(true);
    generator.setMaximumSize({64, 64});
    auto image = generator.copyImageAtTimeZero();
    if (image && (image->width() > 64 || image->height() > 64))
        std::abort();
    return 0;
}
