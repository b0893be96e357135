#pragma once

#include "platform/app/UIScript.h"
#include "platform/app/WUApplication.h"
#include "platform/ui/ZUICActionController.h"

#include <string>
#include <vector>

namespace platform {
class ManualClock;
}

namespace platform::app {

// Plays the user: touches, the crown, the status bar and the app's life, then looks at what
// is on screen. Time moves on the manual clock when one is given, else in real (scaled) time.
class UIDriver {
public:
    explicit UIDriver(WUApplication& app, platform::ManualClock* clock = nullptr)
        : app_(app), clock_(clock) {}

    // "WUButton", "ZUICNavigationController/WULabel[1]": each step a class name or
    // accessibility identifier, [n] the n-th match (from 0), searched below the last.
    ui::WUView* findView(const std::string& classPath) const;
    bool tap(const std::string& classPath);
    bool tap(ui::Point windowPoint);
    bool hold(ui::Point windowPoint, double seconds);
    bool swipe(ui::Point from, ui::Point to);
    bool rotateCrown(double revolutions);
    bool tapStatusBarTitle();
    // A hard press mid-screen: the menu of the nearest controller there that offers one, then
    // the item picked (from 0), or none. False when no menu comes or the item is not in it.
    bool forcePress(std::optional<size_t> item = std::nullopt);
    // The menu the last hard press brought, for looking at its items.
    const std::shared_ptr<ui::ZUICActionController>& lastActionController() const {
        return lastMenu_;
    }
    void background() { app_.enterBackground(); }
    void foreground() { app_.enterForeground(); }
    bool openURL(const std::string& text);
    bool snapshot();
    bool runTest(const std::string& name) { return app_.runTestFromHarness(name); }

    // Moves time and runs what became due on the main queue.
    void advance(double seconds);
    // Lays out and draws the window at the screen's scale.
    bool renderPNG(const std::string& path);

    // Runs every command; each failure is a line of the returned report ("line N: ...").
    std::vector<std::string> run(const UIScript& script, const std::string& shotsDirectory);

private:
    ui::WUViewController* visibleController() const;
    ui::WUViewController* menuProviderAt(ui::Point windowPoint) const;
    bool touch(ui::Point from, ui::Point to, double seconds, int moves);
    bool runCommand(const UIScript::Command& c, const std::string& shots, std::string& error);

    WUApplication& app_;
    platform::ManualClock* clock_;
    std::shared_ptr<ui::ZUICActionController> lastMenu_;
};

} // namespace platform::app
