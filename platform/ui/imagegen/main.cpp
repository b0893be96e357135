// Writes the named images of one bundle: NAME@2x.png, and NAME-V@2x.png for each screen
// variant V, drawn by the toolkit's artwork. Run by the build, so no PNG is kept in the tree.
#include "platform/ui/ResourceArtwork.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/gfx/CairoContext.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using platform::ui::ResourceArtwork;
using platform::ui::WUScreen;

bool writeImage(const std::string& name, int variant, const std::string& path) {
    const auto size = ResourceArtwork::sizeForVariant(name, variant);
    platform::gfx::CairoContext context(*size, WUScreen::kScale);
    ResourceArtwork::draw(name, context, *size);
    return context.writePNG(path);
}

bool writeBundleImages(const std::string& folder, const std::string& name) {
    if (!ResourceArtwork::sizeForVariant(name, 0)) {
        std::fprintf(stderr, "uiimagegen: no artwork named %s\n", name.c_str());
        return false;
    }
    bool ok = writeImage(name, 0, folder + "/" + name + "@2x.png");
    for (int variant : {0, 1})
        ok = ok && writeImage(name, variant,
                              folder + "/" + name + "-" + std::to_string(variant) + "@2x.png");
    if (!ok)
        std::fprintf(stderr, "uiimagegen: cannot write %s into %s\n", name.c_str(), folder.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: uiimagegen BUNDLE-FOLDER NAME...\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int i = 2; i < argc; ++i)
        if (!writeBundleImages(folder, argv[i]))
            return 1;
    return 0;
}
