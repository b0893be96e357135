#include "platform/app/UIDriver.h"

#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/WUTouch.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/ZUICNavigationController.h"
#include "platform/ui/ZUICStatusBarItem.h"
#include "platform/ui/gfx/CairoContext.h"

#include <chrono>
#include <cstdlib>
#include <functional>

namespace platform::app {

namespace {

using ui::Point;
using ui::WUView;

struct Step {
    std::string name;
    int index = 0;
};

// "Name[2]" as a name and an index; a bad index makes no step.
std::optional<Step> parseStep(const std::string& text) {
    Step s{text, 0};
    const size_t open = text.find('[');
    if (open == std::string::npos)
        return s.name.empty() ? std::nullopt : std::optional<Step>(s);
    if (text.back() != ']' || open == 0 || open + 2 > text.size() - 1)
        return std::nullopt;
    const std::string digits = text.substr(open + 1, text.size() - open - 2);
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    s.name = text.substr(0, open);
    s.index = std::atoi(digits.c_str());
    return s;
}

WUView* nthMatch(WUView* root, const Step& step) {
    int seen = 0;
    WUView* found = nullptr;
    std::function<void(WUView*)> walk = [&](WUView* v) {
        for (const auto& child : v->subviews()) {
            if (found)
                return;
            const bool controllerMatch =
                child->viewController() && child->viewController()->className() == step.name;
            if (child->className() == step.name || child->accessibilityIdentifier == step.name ||
                controllerMatch) {
                if (seen++ == step.index) {
                    found = child.get();
                    return;
                }
            }
            walk(child.get());
        }
    };
    walk(root);
    return found;
}

Point centerInWindow(const WUView& v) {
    const ui::Rect b = v.bounds();
    return v.convertPointToView(Point{b.midX(), b.midY()}, nullptr);
}

} // namespace

WUView* UIDriver::findView(const std::string& classPath) const {
    WUView* at = &app_.window();
    size_t start = 0;
    while (start <= classPath.size()) {
        size_t slash = classPath.find('/', start);
        if (slash == std::string::npos)
            slash = classPath.size();
        auto step = parseStep(classPath.substr(start, slash - start));
        if (!step)
            return nullptr;
        at = nthMatch(at, *step);
        if (!at)
            return nullptr;
        start = slash + 1;
    }
    return at == &app_.window() ? nullptr : at;
}

void UIDriver::advance(double seconds) {
    const auto d =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
    if (clock_)
        clock_->advance(d);
    else
        platform::dispatch::runMainFor(d);
    platform::dispatch::runMainUntil([] { return false; }, Clock::now());
}

bool UIDriver::touch(Point from, Point to, double seconds, int moves) {
    app_.window().layoutIfNeeded();
    WUView* hit = app_.window().hitTest(from);
    if (!hit)
        return false;
    auto keep = hit->shared_from_this();
    ui::WUTouch t{from, ui::WUTouchPhase::Began, hit};
    hit->touchesBegan(t);
    for (int i = 1; i <= moves; ++i) {
        advance(seconds / (moves + 1));
        t.phase = ui::WUTouchPhase::Moved;
        t.locationInWindow =
            Point{from.x + (to.x - from.x) * i / moves, from.y + (to.y - from.y) * i / moves};
        hit->touchesMoved(t);
    }
    advance(moves ? seconds / (moves + 1) : seconds);
    t.phase = ui::WUTouchPhase::Ended;
    t.locationInWindow = to;
    hit->touchesEnded(t);
    app_.window().layoutIfNeeded();
    return true;
}

bool UIDriver::tap(Point p) {
    return touch(p, p, 0.05, 0);
}

bool UIDriver::tap(const std::string& classPath) {
    WUView* v = findView(classPath);
    return v && tap(centerInWindow(*v));
}

bool UIDriver::hold(Point p, double seconds) {
    return touch(p, p, seconds, 0);
}

bool UIDriver::swipe(Point from, Point to) {
    return touch(from, to, 0.25, 8);
}

bool UIDriver::rotateCrown(double revolutions) {
    WUView* responder = app_.window().firstResponder();
    return responder && responder->_wheelChangedWithEvent(revolutions);
}

ui::WUViewController* UIDriver::visibleController() const {
    ui::WUViewController* c = app_.window().rootViewController().get();
    while (c) {
        if (c->presentedViewController()) {
            c = c->presentedViewController().get();
        } else if (auto* nav = dynamic_cast<ui::ZUICNavigationController*>(c);
                   nav && nav->topViewController()) {
            c = nav->topViewController();
        } else {
            return c;
        }
    }
    return nullptr;
}

bool UIDriver::tapStatusBarTitle() {
    ui::WUViewController* c = visibleController();
    return c && c->zuic_applicationStatusBarItem().tapTitle();
}

ui::WUViewController* UIDriver::menuProviderAt(Point p) const {
    app_.window().layoutIfNeeded();
    for (WUView* v = app_.window().hitTest(p); v; v = v->superview())
        if (v->viewController() && v->viewController()->canProvideActionController())
            return v->viewController();
    ui::WUViewController* visible = visibleController();
    return visible && visible->canProvideActionController() ? visible : nullptr;
}

bool UIDriver::forcePress(std::optional<size_t> item) {
    const ui::Rect b = app_.window().bounds();
    ui::WUViewController* provider = menuProviderAt(Point{b.midX(), b.midY()});
    lastMenu_ = provider ? provider->actionController() : nullptr;
    if (!lastMenu_)
        return false;
    auto menu = lastMenu_; // the item may replace the screen and its menu
    const bool chosen = menu->choose(item);
    app_.window().layoutIfNeeded();
    return chosen;
}

bool UIDriver::openURL(const std::string& text) {
    auto url = JXURL::URLWithString(text);
    return url && app_.openIncomingURL(*url, "");
}

bool UIDriver::snapshot() {
    bool answered = false;
    app_.requestSnapshot([&](const ZUICSnapshotContext&) { answered = true; });
    advance(0);
    return answered;
}

bool UIDriver::renderPNG(const std::string& path) {
    ui::WUWindow& w = app_.window();
    w.layoutIfNeeded();
    platform::gfx::CairoContext ctx(w.bounds().size, ui::WUScreen::scale());
    ctx.setFillColor(ui::WUColor::black());
    ctx.fillRect(w.bounds());
    for (const auto& v : w.subviews())
        v->render(ctx);
    return ctx.writePNG(path);
}

bool UIDriver::runCommand(const UIScript::Command& c, const std::string& shots,
                          std::string& error) {
    using Verb = UIScript::Verb;
    switch (c.verb) {
    case Verb::Tap:
        if (c.target.empty() ? tap(*c.point()) : tap(c.target))
            return true;
        error = c.target.empty() ? "nothing to tap there" : "no view " + c.target;
        return false;
    case Verb::Hold: {
        WUView* v = c.target.empty() ? nullptr : findView(c.target);
        if (!c.target.empty() && !v) {
            error = "no view " + c.target;
            return false;
        }
        const Point p = v ? centerInWindow(*v) : *c.point();
        const size_t secondsAt = c.target.empty() ? 2 : 0;
        const double seconds = c.numbers.size() > secondsAt ? c.numbers[secondsAt] : 1.0;
        if (hold(p, seconds))
            return true;
        error = "nothing to hold there";
        return false;
    }
    case Verb::Swipe:
        if (swipe({c.numbers[0], c.numbers[1]}, {c.numbers[2], c.numbers[3]}))
            return true;
        error = "nothing to swipe there";
        return false;
    case Verb::Crown:
        if (rotateCrown(c.numbers[0]))
            return true;
        error = "nothing takes the crown";
        return false;
    case Verb::StatusBar:
        if (tapStatusBarTitle())
            return true;
        error = "the status-bar title is not interactive";
        return false;
    case Verb::ForcePress: {
        std::optional<size_t> item;
        if (!c.numbers.empty())
            item = static_cast<size_t>(c.numbers[0]);
        if (forcePress(item))
            return true;
        error = lastMenu_ ? "the menu has no item " + std::to_string(*item)
                          : "the screen offers no actions";
        return false;
    }
    case Verb::Background:
        background();
        return true;
    case Verb::Foreground:
        foreground();
        return true;
    case Verb::URL:
        if (openURL(c.target))
            return true;
        error = "the app did not open " + c.target;
        return false;
    case Verb::Snapshot:
        if (snapshot())
            return true;
        error = "no snapshot came";
        return false;
    case Verb::Test:
        if (runTest(c.target))
            return true;
        error = "no test " + c.target;
        return false;
    case Verb::Wait:
        advance(c.numbers[0]);
        return true;
    case Verb::Shot:
        if (shots.empty()) {
            error = "no folder for shots";
            return false;
        }
        if (renderPNG(shots + "/" + c.target + ".png"))
            return true;
        error = "cannot write " + shots + "/" + c.target + ".png";
        return false;
    }
    return false;
}

std::vector<std::string> UIDriver::run(const UIScript& script, const std::string& shots) {
    std::vector<std::string> report;
    for (const auto& e : script.errors())
        report.push_back("line " + std::to_string(e.line) + ": " + e.message + "; skipped");
    for (const auto& c : script.commands()) {
        std::string error;
        if (!runCommand(c, shots, error))
            report.push_back("line " + std::to_string(c.line) + ": " + error);
        advance(0);
    }
    return report;
}

} // namespace platform::app
