#pragma once

#include "platform/app/WUApplication.h"
#include "platform/ui/WUButton.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUViewController.h"

#include <string>
#include <vector>

namespace sample {

using namespace platform::ui;

// Takes the crown when it is first responder and counts its turns.
class DialView : public WUView {
public:
    std::string className() const override { return "DialView"; }
    bool canBecomeFirstResponder() const override { return true; }
    bool _wheelChangedWithEvent(double revolutions) override {
        turned += revolutions;
        return true;
    }
    double turned = 0;
};

// A screen of a title, a button that counts its taps and a dial, laid out by the layout
// direction.
class SampleController : public WUViewController {
public:
    std::string className() const override { return "SampleController"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    std::shared_ptr<WULabel> title = std::make_shared<WULabel>();
    std::shared_ptr<WUButton> button = std::make_shared<WUButton>();
    std::shared_ptr<DialView> dial = std::make_shared<DialView>();
    int taps = 0;
};

// Writes what the application tells it.
class SampleDelegate : public platform::app::WUApplicationDelegate {
public:
    bool applicationDidFinishLaunching(platform::app::WUApplication& app,
                                       const platform::Dictionary& options) override;
    void applicationDidBecomeActive(platform::app::WUApplication&) override {
        log.push_back("didBecomeActive");
    }
    void applicationWillResignActive(platform::app::WUApplication&) override {
        log.push_back("willResignActive");
    }
    void applicationDidEnterBackground(platform::app::WUApplication&) override {
        log.push_back("didEnterBackground");
    }
    void applicationWillEnterForeground(platform::app::WUApplication&) override {
        log.push_back("willEnterForeground");
    }
    bool applicationOpenURL(platform::app::WUApplication&, const platform::app::JXURL& url,
                            const std::string&) override;

    std::vector<std::string> log;
    std::shared_ptr<SampleController> controller;
};

} // namespace sample
