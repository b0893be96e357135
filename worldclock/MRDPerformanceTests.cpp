/*
 * Runs two scroll tests by name and passes other names to the application. The list test hands its
 * options to the table. The city test is a script: it pops to the list, opens the first city,
 * reports the start, scrolls to the end and back, and reports the outcome in its completion
 * handler. The script follows the screens through the navigation delegate's key path, and its
 * steps find the controller in the script context under that same path.
 */
#include "worldclock/MRDPerformanceTests.h"

#include "worldclock/MeridiansAppDelegate.h"
#include "worldclock/WorldClockCityViewController.h"
#include "worldclock/WorldClockListViewController.h"
#include "worldclock/ZHLUISequence.h"

namespace meridians {

using platform::app::WUApplication;
using platform::ui::WUViewController;

namespace {

constexpr double kScreenWaitSeconds = 2.0;
constexpr double kScrollWaitSeconds = 3.0;

// A missing option and one that is not a number both read as 0.
int64_t intOption(const platform::Dictionary& options, const char* key) {
    const auto it = options.find(key);
    return it != options.end() && it->second.isNumber() ? it->second.asInt() : 0;
}

// The pointer form of any_cast gives null for an empty any or another held type, so a value that
// is no controller counts as not shown instead of throwing.
template <class Controller> bool shows(const std::any& value) {
    const auto* shown = std::any_cast<std::shared_ptr<WUViewController>>(&value);
    return shown && dynamic_cast<Controller*>(shown->get());
}

// Takes the controller from the script context as a shared_ptr, so the step using it keeps it
// alive. An absent entry, another held type and a controller of another class all give null.
template <class Controller>
std::shared_ptr<Controller> shown(const ZHLUISequence::ScriptContext& context) {
    const auto it = context.find(kDisplayedViewControllerKeyPath);
    if (it == context.end())
        return nullptr;
    const auto* value = std::any_cast<std::shared_ptr<WUViewController>>(&it->second);
    return value ? std::dynamic_pointer_cast<Controller>(*value) : nullptr;
}

} // namespace

bool MRDPerformanceTests::runTest(MeridiansAppDelegate& delegate, WUApplication& app,
                                  const std::string& name, const platform::Dictionary& options) {
    if (name == kScrollWorldClockListTest) {
        _runScrollWorldClockListWithName(delegate, app, name, options);
        return true;
    }
    if (name == kScrollCityDetailTest) {
        _runScrollCityDetailWithName(delegate, app, name);
        return true;
    }
    return app.runTest(name, options);
}

std::shared_ptr<platform::ui::ZUICTableView>
MRDPerformanceTests::_testingTableView(MeridiansAppDelegate& delegate) {
    const auto& nav = delegate.navigationController();
    if (!nav)
        return nullptr;
    // Popping comes first, without animation, so that the top controller asked for next is the
    // root and not a city page.
    nav->popToRootViewControllerAnimated(false);
    auto* list = dynamic_cast<WorldClockListViewController*>(nav->topViewController());
    return list ? list->_testingTableView() : nullptr;
}

void MRDPerformanceTests::_runScrollWorldClockListWithName(MeridiansAppDelegate& delegate,
                                                           WUApplication& app,
                                                           const std::string& name,
                                                           const platform::Dictionary& options) {
    const auto iterations = static_cast<int>(intOption(options, "iterations"));
    const auto offset = static_cast<double>(intOption(options, "offset"));
    if (auto table = _testingTableView(delegate)) {
        table->_performScrollTest(name, iterations, offset);
        return;
    }
    // With no table to scroll, the test is still reported as started and then failed, so the
    // harness gets an outcome.
    app.startedTest(name);
    app.failedTest(name);
}

void MRDPerformanceTests::_runScrollCityDetailWithName(MeridiansAppDelegate& delegate,
                                                       WUApplication& app,
                                                       const std::string& name) {
    auto nav = delegate.navigationController();
    auto root = delegate.navigationDelegate();
    if (!nav || !root) {
        app.startedTest(name);
        app.failedTest(name);
        return;
    }
    auto sequence = ZHLUISequence::create("QTH Test ~ " + name, root);
    nav->popToRootViewControllerAnimated(false);
    const auto page = [](const ZHLUISequence::ScriptContext& context) {
        auto city = shown<WorldClockCityViewController>(context);
        return city ? city->layoutView() : nullptr;
    };
    sequence->awaitValueAtKeyPath(
        kDisplayedViewControllerKeyPath, kScreenWaitSeconds,
        [](const std::any& v, auto&) { return shows<WorldClockListViewController>(v); });
    // The wait before this step puts the list in the context. An error returned here stands for a
    // missing list as well as for a list that could not open a first city.
    sequence->addStep([](ZHLUISequence::ScriptContext& context) -> std::optional<platform::Error> {
        auto list = shown<WorldClockListViewController>(context);
        if (list && list->selectFirstCity())
            return std::nullopt;
        return platform::Error::withDescription(kQTHGenericErrorDomain, 1,
                                                "No city page was pushed");
    });
    sequence->awaitValueAtKeyPath(
        kDisplayedViewControllerKeyPath, kScreenWaitSeconds,
        [](const std::any& v, auto&) { return shows<WorldClockCityViewController>(v); });
    // The lambdas keep a plain pointer, so the application must outlive the script.
    WUApplication* application = &app;
    // The start is reported only once the city page is displayed, which keeps popping and pushing
    // out of the measured stretch.
    sequence->addStep([application, name](auto&) -> std::optional<platform::Error> {
        application->startedTest(name);
        return std::nullopt;
    });
    // Down to the last page and back, each time until the scroll has come to rest.
    auto context = std::make_shared<std::weak_ptr<platform::ui::ZUICTiledLayoutView>>();
    // The weak pointer sits in a shared box because the steps are separate lambdas: this one fills
    // it, and the waits and the scroll back read it. Being weak, it does not keep the page's view
    // alive between steps.
    sequence->addStep(
        [page, context](ZHLUISequence::ScriptContext& c) -> std::optional<platform::Error> {
            auto layout = page(c);
            if (!layout)
                return platform::Error::withDescription(kQTHGenericErrorDomain, 1, "No city page");
            *context = layout;
            // The largest offset that still fills the view: content 1200 high in bounds 400 high
            // scrolls to 800.
            layout->setContentOffset({0, layout->contentSize.height - layout->bounds().size.height},
                                     true);
            return std::nullopt;
        });
    // A view that is gone counts as at rest, so the wait ends at once instead of running to its
    // timeout.
    const auto resting = [context] {
        auto layout = context->lock();
        return !layout || !layout->isScrollAnimating();
    };
    sequence->awaitWithTimeout(kScrollWaitSeconds, resting);
    sequence->addStep([context](auto&) -> std::optional<platform::Error> {
        if (auto layout = context->lock())
            layout->setContentOffset({0, 0}, true);
        return std::nullopt;
    });
    sequence->awaitWithTimeout(kScrollWaitSeconds, resting);
    // Held weakly so that the completion handler does not prolong the navigation controller's
    // life.
    std::weak_ptr<platform::ui::ZUICNavigationController> weakNav = nav;
    // Success and failure both end by popping to the list, which clears the city page away before
    // another test.
    sequence->runWithCompletionHandler(
        [application, name, weakNav](auto, std::optional<platform::Error> error) {
            if (error)
                application->failedTest(name, error->description());
            else
                application->finishedTest(name);
            if (auto n = weakNav.lock())
                n->popToRootViewControllerAnimated(false);
        });
}

} // namespace meridians
