/*
 * Starts the process: makes the application and its delegate by name, applies settings from the
 * environment, launches, then either plays a UI script or hands the thread to the main run loop.
 * If either class is not registered, it returns 1 before anything is launched.
 */
#include "platform/app/WUApplicationMain.h"

#include "platform/app/UIDriver.h"
#include "platform/app/WUApplication.h"
#include "platform/dispatch/RunLoop.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::app {

namespace {

// An unset variable reads the same as an empty one.
std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Gives the exit code: 1 when the script cannot be read or the report has a line, else 0.
int playScript(WUApplication& app, const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read the UI script %s\n", path.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    UIDriver driver(app);
    const auto report = driver.run(UIScript::parse(text.str()), environment("VELBIN_UI_SHOTS"));
    for (const auto& line : report)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), line.c_str());
    return report.empty() ? 0 : 1;
}

} // namespace

int WUApplicationMain(int, char** argv, const std::string& principalClassName,
                      const std::string& delegateClassName) {
    const char* name = argv && argv[0] ? argv[0] : "app";
    auto app = WUApplication::makePrincipal(principalClassName);
    if (!app) {
        std::fprintf(stderr, "%s: no application class %s\n", name, principalClassName.c_str());
        return 1;
    }
    auto delegate = WUApplication::makeDelegate(delegateClassName);
    if (!delegate) {
        std::fprintf(stderr, "%s: no delegate class %s\n", name, delegateClassName.c_str());
        return 1;
    }
    // Set before the launch, since standardUserDefaults picks its domain from the identifier at
    // each call and the delegate may ask for it while launching.
    if (auto id = environment("VELBIN_BUNDLE_IDENTIFIER"); !id.empty())
        app->bundleIdentifier = id;
    app->setUserInterfaceLayoutDirection(environment("VELBIN_LAYOUT_DIRECTION") == "rtl" ? 1 : 0);
    app->setDelegate(delegate);
    std::optional<JXURL> url;
    if (auto text = environment("VELBIN_LAUNCH_URL"); !text.empty()) {
        url = JXURL::URLWithString(text);
        if (!url)
            std::fprintf(stderr, "%s: %s is no URL; launching without one\n", name, text.c_str());
    }
    app->launch(url);
    // The script starts on an app that has finished launching, and its exit code is returned
    // without entering the run loop.
    if (auto script = environment("VELBIN_UI_SCRIPT"); !script.empty())
        return playScript(*app, script);
    platform::dispatch::runMain();
}

} // namespace platform::app
