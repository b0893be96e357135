// Bytes opened as each image type: the first byte picks the type whose signature is put in
// front of the rest (or none). The source's properties are read, a scaled decode runs (the
// destination's and the transcoder's), and the metadata parsers read the bytes as EXIF, XMP
// and as a whole file. A refusal is fine; a crash or unbounded memory is not.
#include "platform/imaging/GXImageDestination.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageMetadata.h"
#include "platform/imaging/GXImageSource.h"
#include "platform/imaging/QIQuince.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace platform;
using namespace platform::imaging;

namespace {

const std::string kSignatures[] = {
    std::string("\xFF\xD8\xFF", 3),
    std::string("\x89PNG\r\n\x1A\n", 8),
    "%PDF-1.4\n",
    std::string("II*\0", 4),
    std::string("\0\0\0\x18"
                "ftypheic\0\0\0\0mif1heic",
                24),
    "",
};

// Decoding is bounded by the decode limits; the fuzzer keeps to small images so that each
// run stays quick, and leaves the large ones to the limits' own tests.
constexpr int64_t kFuzzedPixelCount = 4 << 20;

const std::string& scratchFile() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "image_source_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/input";
    }();
    return path;
}

bool smallEnough(const Dictionary& properties) {
    int64_t width = getOr<int64_t>(properties, kGXImagePropertyPixelWidth, 0);
    int64_t height = getOr<int64_t>(properties, kGXImagePropertyPixelHeight, 0);
    return width > 0 && height > 0 && width * height <= kFuzzedPixelCount;
}

void decodeScaled(const std::shared_ptr<GXImageSource>& source, const std::string& bytes) {
    auto destination = GXImageDestination::createWithData("public.jpeg", 1);
    destination->addImageFromSource(
        source, 0,
        Dictionary{{kGXImageDestinationImageMaxPixelSize, 64},
                   {kGXImageDestinationCreateThumbnailWithTransform, true},
                   {kGXImageDestinationOptimizeColorForSharing, "sRGB"}});
    destination->finalize();
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string jpeg;
    QIQuinceTranscodeImageFileToJPEG(scratchFile(), &jpeg,
                                     {{kQuincePhotoDecompressionOption_MaxPixelSize, 64.0},
                                      {kQuincePhotoDecompressionOption_ApplyTransform, true}},
                                     nullptr, -1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string bytes = kSignatures[data[0] % std::size(kSignatures)] + rest;

    Dictionary parsed;
    GXImageMetadata::addExifProperties(rest, parsed);
    GXImageMetadata::addXmpProperties(rest, parsed);
    GXImageMetadata::addFileProperties(bytes, parsed);

    auto source = GXImageSource::createWithData(bytes);
    if (!source)
        return 0;
    auto properties = source->copyPropertiesAtIndex(0, {{kGXImageSourceKeepOriginalProfile, true}});
    if (properties && smallEnough(*properties))
        decodeScaled(source, bytes);
    return 0;
}
