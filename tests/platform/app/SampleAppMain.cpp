// The sample screen as an app of its own, for `watch launch`.
#include "SampleApp.h"
#include "platform/app/WUApplicationMain.h"

int main(int argc, char** argv) {
    platform::app::WUApplication::registerDelegateClass(
        "SampleDelegate", [] { return std::make_shared<sample::SampleDelegate>(); });
    return platform::app::WUApplicationMain(argc, argv, "", "SampleDelegate");
}
