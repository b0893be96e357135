// The video commands bundle: its one entry point hands the assistant host the principal object.
#include "hostplugins/cuecard/QCRCuecardBundle.h"

extern "C" __attribute__((visibility("default"))) void* QCRCuecardBundleCreate() {
    return static_cast<platform::assistant::OVCommandBundle*>(new QCRCuecardBundle);
}
