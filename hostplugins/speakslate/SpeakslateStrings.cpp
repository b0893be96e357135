#include "hostplugins/speakslate/SpeakslateStrings.h"

#include "platform/bundle/BQBundle.h"

#include <dlfcn.h>

std::optional<std::string> accessibilityLocalizedString(const std::string& key) {
    // The bundle of the glue class is the one holding the code that makes it.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<const void*>(&accessibilityLocalizedString), &info) ||
        !info.dli_fname)
        return std::nullopt;
    auto url = BQBundleCopyBundleURLForExecutableURL(
        platform::fs::FileURL::fileURLWithPath(info.dli_fname));
    auto bundle = url.path().empty() ? nullptr : BQBundleCreate(url);
    if (!bundle)
        return std::nullopt;
    return BQBundleCopyLocalizedString(bundle, key, "", "Accessibility");
}
