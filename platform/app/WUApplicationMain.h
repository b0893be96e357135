#pragma once

#include <string>

namespace platform::app {

// An app's main: makes the principal and delegate classes named, launches, and runs the main
// loop. Started by `watch launch`, it reads its launch from the environment:
//   VELBIN_LAUNCH_URL          the URL it is launched with
//   VELBIN_LAYOUT_DIRECTION    "rtl" for right to left
//   VELBIN_DEVICE_VARIANT      0 or 1, the screen
//   VELBIN_BUNDLE_IDENTIFIER   its bundle identifier (its user defaults domain)
//   VELBIN_ROOT                the device root its defaults live under
//   VELBIN_UI_SCRIPT           a UI script to play, after which it exits (0: every line ran)
//   VELBIN_UI_SHOTS            the folder `shot NAME` writes NAME.png into
int WUApplicationMain(int argc, char** argv, const std::string& principalClassName,
                      const std::string& delegateClassName);

} // namespace platform::app
