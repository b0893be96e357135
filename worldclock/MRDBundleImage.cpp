#include "worldclock/MRDBundleImage.h"

#include "platform/ui/ZUICResources.h"

#include <filesystem>

namespace meridians {

namespace {

std::string programFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

} // namespace

std::shared_ptr<platform::ui::WUImage> MRDBundleImage(const std::string& name, bool forScreen) {
    using platform::ui::ZUICResources;
    static const std::string bundle = programFolder();
    if (auto image = ZUICResources::imageNamed(name, bundle, true, forScreen))
        return image;
    return ZUICResources::imageNamed(name, VELBIN_MERIDIANS_ART, true, forScreen);
}

} // namespace meridians
