// The activity app, launched by the system (here `watch launch`).
#include "activity/app/RGRingdialDelegate.h"
#include "activity/app/RGRingkeeperApplication.h"
#include "platform/app/WUApplicationMain.h"

using platform::app::WUApplication;

// Registers a factory for the application class and one for its delegate, then hands control to
// WUApplicationMain. Both registrations come first, and their names must match the two passed in
// the last call.
int main(int argc, char** argv) {
    WUApplication::registerPrincipalClass("RGRingkeeperApplication", [] {
        return std::make_unique<ringdial::RGRingkeeperApplication>();
    });
    WUApplication::registerDelegateClass(
        "RGRingdialDelegate", [] { return std::make_shared<ringdial::RGRingdialDelegate>(); });
    return platform::app::WUApplicationMain(argc, argv, "RGRingkeeperApplication",
                                            "RGRingdialDelegate");
}
