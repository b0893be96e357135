/*
 * Finds PNG images by bare name in a bundle folder and keeps the loaded ones in a map shared by
 * the whole process. The longer imageNamed does the work: it checks the name, asks the map, then
 * tries files from the most specific to the plainest. The shorter one only fills in the toolkit's
 * folder and asks for the screen variant. One mutex guards the map.
 */
#include "platform/ui/ZUICResources.h"

#include "platform/ui/WUScreen.h"

#include <map>
#include <mutex>

namespace platform::ui {

namespace {

struct Cache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<WUImage>> images;
};

// A local static is built on first use, and by one thread only, so callers need not care about
// start-up order.
Cache& cache() {
    static Cache c;
    return c;
}

// A name is one file name: no folders, nothing hidden.
bool plainName(const std::string& name) {
    // The empty test must come first, as the next one reads name[0]. The dot test also turns away
    // "..".
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

} // namespace

std::shared_ptr<WUImage> ZUICResources::imageNamed(const std::string& name,
                                                   const std::string& bundlePath, bool shouldCache,
                                                   bool useDeviceVariant) {
    if (!plainName(name))
        return nullptr;
    const std::string variant = std::to_string(WUScreen::zuic_deviceVariant());
    // A name holds no slash, so the last slash in the key ends the bundle path and equal names in
    // two bundles stay apart.
    const std::string key = bundlePath + "/" + name + (useDeviceVariant ? "-" + variant : "");
    {
        // The lock ends before any file is read, so loading doesn't hold up other lookups. Two
        // threads may then load the same image, and the later store wins.
        std::lock_guard lock(cache().mutex);
        if (auto it = cache().images.find(key); it != cache().images.end())
            return it->second;
    }
    struct Candidate {
        std::string file;
        double scale;
    };
    std::vector<Candidate> candidates;
    if (useDeviceVariant)
        candidates.push_back({name + "-" + variant + "@2x.png", 2});
    candidates.push_back({name + "@2x.png", 2});
    candidates.push_back({name + ".png", 1});
    std::shared_ptr<WUImage> image;
    // If no file loads, the image stays null; that miss is not remembered, so the next call tries
    // the files again.
    for (const auto& c : candidates)
        if ((image = WUImage::fromPNG(bundlePath + "/" + c.file, c.scale, name)))
            break;
    if (image && shouldCache) {
        std::lock_guard lock(cache().mutex);
        cache().images[key] = image;
    }
    return image;
}

std::shared_ptr<WUImage> ZUICResources::imageNamed(const std::string& name, bool shouldCache) {
    return imageNamed(name, toolkitBundlePath(), shouldCache, true);
}

std::string ZUICResources::toolkitBundlePath() {
    return VELBIN_UI_TOOLKIT_BUNDLE;
}

void ZUICResources::clearCache() {
    std::lock_guard lock(cache().mutex);
    // This drops only the map's own references; images that callers still hold live on.
    cache().images.clear();
}

} // namespace platform::ui
