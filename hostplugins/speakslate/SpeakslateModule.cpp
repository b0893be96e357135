// The calendar bulletin accessibility bundle: its one entry point hands the accessibility
// host the principal object.
#include "hostplugins/speakslate/QYSpeakslateGlue.h"

extern "C" __attribute__((visibility("default"))) void* QYSpeakslateGlueCreate() {
    return static_cast<platform::a11y::WUAccessibilityBundle*>(new QYSpeakslateGlue);
}
