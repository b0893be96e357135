#include "activity/plugins/RGRingfeedBundle.h"

#include <dlfcn.h>
#include <filesystem>

extern "C" __attribute__((visibility("default"))) const float kGraphBucketSizeInSeconds = 1800.0f;

namespace {

// The folder of the object this function was linked into: the module, or a test's program.
std::string folderOfThisObject() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&folderOfThisObject), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ec;
    auto path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string() : path.parent_path().string();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const platform::app::JXBundle*
RGRingfeedBundle() {
    static const auto* bundle =
        new platform::app::JXBundle(folderOfThisObject() + "/RGRingfeedBundle");
    return bundle;
}

namespace ringfeed {

std::string RGLocalizedString(const std::string& key, const std::string& value,
                              const std::string& table) {
    return RGRingfeedBundle()->localizedStringForKey(key, value, table);
}

} // namespace ringfeed
