#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::medialib {
class SV3Tunestack;
}
namespace platform::svcmgr {
class Activity;
}

namespace songvaultd {

inline constexpr const char* kSVDEnableASTCEncodingKey = "EnableASTCEncoding";
// The preference domain of the system's music player, where the switch lives.
inline constexpr const char* kSVDMusicPlayerPreferencesDomain = "com.velbin.Music";
inline constexpr const char* kSVDArtworkShouldConvertToASTCProperty =
    "SVArtworkShouldConvertToASTC";

// One pass over a library's artwork folder turning its images into ASTC, one image at a
// time, asking the activity after every fifth conversion whether to stop. Images the
// converter cannot read are remembered in the failed-conversions list and never sent again;
// the pass that meets no other failure ends the conversion for good.
class SVDArtworkConversionPass {
public:
    using LibraryPtr = std::shared_ptr<platform::medialib::SV3Tunestack>;
    using ActivityPtr = std::shared_ptr<platform::svcmgr::Activity>;

    SVDArtworkConversionPass(LibraryPtr library, ActivityPtr activity);
    void run();

    // "file://" and the image's device path: how the list names an image.
    static std::string urlStringForImage(const std::string& hostPath);

private:
    bool isWanted() const;
    std::vector<std::string> images() const;
    // False when the activity put the walk off.
    bool walk();
    void convert(const std::string& image);
    void replace(const std::string& image, const std::string& converted);
    bool deferIfAsked();
    void finish();
    void keepFailures() const;

    const LibraryPtr library_;
    const ActivityPtr activity_;
    const std::string listPath_;
    std::vector<std::string> knownFailures_;
    std::vector<std::string> newFailures_;
    bool retry_ = false;
    int steps_ = 0;
};

} // namespace songvaultd
