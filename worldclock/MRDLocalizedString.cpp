/*
 * Looks a text up first in a map of overrides and then in the main bundle's table. The map is one
 * for the whole process and has no lock, so lookups and changes belong on one thread.
 */
#include "worldclock/MRDLocalizedString.h"

#include "platform/app/JXBundle.h"

#include <filesystem>
#include <map>

namespace meridians {

namespace {

// The folder the program runs from: the app's bundle when it was launched as an app.
const platform::app::JXBundle& mainBundle() {
    static const platform::app::JXBundle bundle = [] {
        // The error_code form reports a failed link read instead of throwing, and the bundle is
        // then made with an empty path.
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return platform::app::JXBundle(ec ? std::string() : exe.parent_path().string());
    }();
    return bundle;
}

std::map<std::string, std::string>& overrides() {
    static std::map<std::string, std::string> texts;
    return texts;
}

} // namespace

std::string MRDLocalizedString(const std::string& key, const std::string& value) {
    if (const auto it = overrides().find(key); it != overrides().end())
        return it->second;
    return mainBundle().localizedStringForKey(key, value);
}

void MRDSetLocalizedStringOverride(const std::string& key, std::optional<std::string> text) {
    if (text)
        overrides()[key] = std::move(*text);
    else
        overrides().erase(key);
}

} // namespace meridians
