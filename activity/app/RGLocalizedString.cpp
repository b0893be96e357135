/*
 * Finds the folder of the running executable and serves localized strings from one bundle opened
 * there. Path and bundle are function-local statics, so each is made on first use and then shared
 * by later calls.
 */
#include "activity/app/RGLocalizedString.h"

#include "platform/app/JXBundle.h"

#include <filesystem>

namespace ringdial {

const std::string& RGMainBundlePath() {
    static const std::string path = [] {
        std::error_code ec;
        // The error_code overload reports failure without throwing; the path is then empty. For an
        // executable at /opt/app/run the result is /opt/app.
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : exe.parent_path().string();
    }();
    return path;
}

namespace {
const platform::app::JXBundle& mainBundle() {
    static const platform::app::JXBundle bundle(RGMainBundlePath());
    return bundle;
}
} // namespace

std::string RGLocalizedString(const std::string& key, const std::string& english) {
    return mainBundle().localizedStringForKey(key, english);
}

std::string RGLocalizedStringFromTable(const std::string& key, const std::string& table,
                                       const std::string& english) {
    return mainBundle().localizedStringForKey(key, english, table);
}

} // namespace ringdial
