// The world clock app, launched by the system (here `watch launch`).
#include "platform/app/WUApplicationMain.h"
#include "worldclock/MRDCityListManager.h"
#include "worldclock/MeridiansAppDelegate.h"

using platform::app::WUApplication;

int main(int argc, char** argv) {
    // The toolkit's application is the platform's own.
    WUApplication::registerPrincipalClass("ZUICApplication",
                                          [] { return std::make_unique<WUApplication>(); });
    WUApplication::registerDelegateClass("MeridiansAppDelegate", [] {
        return std::make_shared<meridians::MeridiansAppDelegate>(
            meridians::MRDCityListManager::sharedInstance());
    });
    return platform::app::WUApplicationMain(argc, argv, "ZUICApplication", "MeridiansAppDelegate");
}
