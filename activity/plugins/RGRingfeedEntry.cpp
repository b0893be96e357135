// The module's entry: the bulletin host makes the principal object through it and keeps it for
// as long as it runs.
#include "activity/plugins/RGRingfeed.h"

extern "C" __attribute__((visibility("default"))) void* RGRingfeedCreate() {
    static auto* held = new std::shared_ptr<ringfeed::RGRingfeed>(ringfeed::RGRingfeed::create());
    return static_cast<platform::bulletin::PWDataProvider*>(held->get());
}
