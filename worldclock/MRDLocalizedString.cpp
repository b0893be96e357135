#include "worldclock/MRDLocalizedString.h"

#include "platform/app/JXBundle.h"

#include <filesystem>

namespace meridians {

namespace {

// The folder the program runs from: the app's bundle when it was launched as an app.
const platform::app::JXBundle& mainBundle() {
    static const platform::app::JXBundle bundle = [] {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return platform::app::JXBundle(ec ? std::string() : exe.parent_path().string());
    }();
    return bundle;
}

} // namespace

std::string MRDLocalizedString(const std::string& key, const std::string& value) {
    return mainBundle().localizedStringForKey(key, value);
}

} // namespace meridians
