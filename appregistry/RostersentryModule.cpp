// The plug-in's one exported entry point.
#include "appregistry/QSTObserverBundle.h"

// A new principal object, which the host keeps for the life of the process.
extern "C" __attribute__((visibility("default"))) void* QSTObserverBundleCreate(void) {
    return new appregistry::QSTObserverBundle();
}
