// Draws the activity app's own images into its bundle folder at build time: the static rings
// of presentation demo mode, NAME@2x.png and NAME-V@2x.png for each screen variant V.
#include "platform/ui/WUImage.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/fitness/VTRingsView.h"

#include <cstdio>
#include <string>

namespace {

using namespace platform::ui;

bool drawStaticRings(int variant, const std::string& path) {
    WUScreen::setDeviceVariant(variant);
    auto rings = VTRingsView::ringsViewConfiguredForThreeRingsOnWatch();
    rings->setFrame(WUScreen::bounds());
    rings->setActiveEnergyPercentage(0.8, false);
    rings->setBriskPercentage(0.65, false);
    rings->setMovingHoursPercentage(0.9, false);
    auto image = rings->renderImage(WUScreen::scale());
    return image && image->writePNG(path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ringdialimagegen FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = drawStaticRings(0, folder + "/activity_static_rings@2x.png");
    for (int variant : {0, 1})
        ok = ok && drawStaticRings(variant, folder + "/activity_static_rings-" +
                                                std::to_string(variant) + "@2x.png");
    if (!ok)
        std::fprintf(stderr, "ringdialimagegen: cannot write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
