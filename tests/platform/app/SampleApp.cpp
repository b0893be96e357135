#include "SampleApp.h"

namespace sample {

void SampleController::viewDidLoad() {
    view()->setBackgroundColor(WUColor::black());
    title->text = "Rings";
    title->textColor = WUColor::white();
    title->font = WUFont::systemFontOfSize(15, WUFontWeight::Bold);
    button->setTitle("Start", WUControlStateNormal);
    button->setBackgroundColor(WUColor::rgb(0, 200, 80));
    button->layer().cornerRadius = 6;
    button->addTarget(
        this, [this](WUControl&, unsigned) { ++taps; }, WUControlEventTouchUpInside);
    dial->setBackgroundColor(WUColor{0, 0, 1, 1});
    view()->addSubview(title);
    view()->addSubview(button);
    view()->addSubview(dial);
}

void SampleController::viewDidLayoutSubviews() {
    const Rect b = view()->bounds();
    title->setFrame(view()->flippedForLayoutDirection(makeRect(8, 20, b.size.width / 2, 20)));
    button->setFrame(makeRect(8, 50, b.size.width - 16, 36));
    dial->setFrame(view()->flippedForLayoutDirection(makeRect(8, 100, 24, 24)));
}

bool SampleDelegate::applicationDidFinishLaunching(platform::app::WUApplication& app,
                                                   const platform::Dictionary& options) {
    std::string url;
    if (auto it = options.find(platform::app::WUApplicationLaunchOptionsURLKey);
        it != options.end())
        url = " " + it->second.asString();
    log.push_back("didFinishLaunching" + url);
    controller = std::make_shared<SampleController>();
    app.window().setRootViewController(controller);
    controller->dial->becomeFirstResponder();
    return true;
}

bool SampleDelegate::applicationOpenURL(platform::app::WUApplication&,
                                        const platform::app::JXURL& url, const std::string&) {
    log.push_back("openURL " + url.host());
    return url.host() == "today";
}

} // namespace sample
