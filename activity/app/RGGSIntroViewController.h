/*
 * Declares the controller of the paged introduction and the delegate interface that hears of its
 * end. The controller itself implements the scroll view, summary view and wheelchair cache
 * callbacks, so swipes, the tap on the summary's button and a change of wheelchair use arrive as
 * calls on one object. It shares ownership of the health store, the cache and its views, but holds
 * its delegate weakly. The accessors hand out its views as const references to the shared
 * pointers, so a caller can reach a view but cannot replace it.
 */
#pragma once

#include "activity/app/RGGSActivityIntroductionAnimationViewController.h"
#include "activity/app/RGGSGettingStartedSummaryView.h"
#include "platform/health/VTHealthStore.h"
#include "platform/health/VTWheelchairUseCharacteristicCache.h"
#include "platform/homescreen/DRNSBacklightAssertion.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUScrollView.h"
#include "platform/ui/WUViewController.h"
#include "platform/ui/toolkit/WUPageControl.h"

#include <memory>
#include <vector>

namespace ringdial {

// Declared ahead because the delegate interface names the controller before the class is defined;
// the callback takes a reference, so the full type is not needed here.
class RGGSIntroViewController;

// Told when the wearer has been through the introduction.
class RGActivityGettingStartedDelegate {
public:
    virtual ~RGActivityGettingStartedDelegate() = default;
    virtual void viewControllerDidFinishGettingStartedFlow(RGGSIntroViewController& intro) = 0;
};

// The five-page introduction that opens the getting-started flow: the ring animation, a page
// for each ring (Stand, Move, Exercise) building up the row of little rings, and the summary
// with "Get Started".
class RGGSIntroViewController : public platform::ui::WUViewController,
                                public platform::ui::WUScrollViewDelegate,
                                public RGGSGettingStartedSummaryViewDelegate,
                                public VTWheelchairUseCharacteristicCacheObserver {
public:
    // One animation page, three ring pages and one summary page: 1 + 3 + 1 = 5.
    static constexpr int kNumberOfPages = 5;
    static constexpr double kLittleRingDiameter = 40;
    static constexpr double kLittleRingThickness = 6;
    static constexpr double kBacklightTimeoutSeconds = 4;

    RGGSIntroViewController(std::shared_ptr<VTHealthStore> store,
                            std::shared_ptr<VTWheelchairUseCharacteristicCache> cache);
    ~RGGSIntroViewController() override;
    std::string className() const override { return "RGGSIntroViewController"; }
    // The pointer is stored weakly, so setting a delegate does not keep it alive; its owner must
    // hold it for as long as it wants the callback.
    void setDelegate(std::weak_ptr<RGActivityGettingStartedDelegate> d) {
        delegate_ = std::move(d);
    }
    bool prefersStatusBarHidden() const { return true; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

    void scrollViewDidScroll(platform::ui::WUScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(platform::ui::WUScrollView& scrollView) override;
    // An animated scroll started from code ends here and a swipe ends in
    // scrollViewDidEndDecelerating; forwarding one to the other gives both the same handling once
    // the page has settled.
    void scrollViewDidEndScrollingAnimation(platform::ui::WUScrollView& scrollView) override {
        scrollViewDidEndDecelerating(scrollView);
    }
    void gettingStartedSummaryViewContinueButtonTapped(RGGSGettingStartedSummaryView&) override;
    void wheelchairUseCharacteristicCache(VTWheelchairUseCharacteristicCache& cache,
                                          bool wheelchairUsageDidChange) override;
    // Public beside the cache's callback, so the wheelchair state can also be set directly,
    // without a cache notification.
    void setWheelchairUser(bool wheelchairUser);

    // This accessor and those below return a reference to the member itself, valid only while the
    // controller lives. Copy the shared_ptr to keep the object longer.
    const std::shared_ptr<RGGSActivityIntroductionAnimationViewController>&
    animationViewController() const {
        return animation_;
    }
    const std::shared_ptr<platform::ui::WUScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<platform::ui::WUPageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<RGGSGettingStartedSummaryView>& summaryView() const {
        return summaryView_;
    }
    const std::shared_ptr<platform::ui::VTRingsView>& littleRingsView() const {
        return littleRingsView_;
    }
    // Indexed Stand, Move, Exercise.
    const std::vector<std::shared_ptr<platform::ui::WULabel>>& titleLabels() const {
        return titleLabels_;
    }
    const std::vector<std::shared_ptr<platform::ui::WULabel>>& descriptionLabels() const {
        return descriptionLabels_;
    }
    const std::vector<std::shared_ptr<platform::ui::WUImageView>>& iconImageViews() const {
        return iconImageViews_;
    }
    const std::shared_ptr<DRNSBacklightAssertion>& backlightAssertion() const {
        return backlightAssertion_;
    }
    bool hasPlayedIntroAnimation() const { return hasPlayedIntroAnimation_; }

    // The page control's action.
    void _changedPageIndex();
    void _loadAndPlayIntroAnimation();
    // Static, so it runs without a controller and can reach only state that belongs to no single
    // instance.
    static void _resetLaunchReportForTesting();

private:
    void addTitleLabel(const std::string& text, const platform::ui::WUColor& color, int index);
    void addDescriptionLabel(const std::string& text, int index);
    void adjustDescriptionLabelsTextToFit();
    double offsetTranslatedToRingView(double onscreenX) const;
    std::string standTitle() const;
    std::string standDescription() const;
    std::string exerciseDescription() const;
    void updateTextForWheelchairUseChange();
    void playIntroAnimation();
    void holdBacklight();
    void animationDidComplete();
    void mirrorForRightToLeft();
    static void reportExtendedLaunchTestFinish();

    std::shared_ptr<VTHealthStore> store_;
    std::shared_ptr<VTWheelchairUseCharacteristicCache> cache_;
    // Starts as false, so the controller counts the wearer as no wheelchair user until told
    // otherwise.
    bool wheelchairUser_ = false;
    bool observingCache_ = false;
    std::shared_ptr<RGGSActivityIntroductionAnimationViewController> animation_;
    std::shared_ptr<platform::ui::WUScrollView> scrollView_;
    std::shared_ptr<platform::ui::WUPageControl> pageControl_;
    std::shared_ptr<RGGSGettingStartedSummaryView> summaryView_;
    std::shared_ptr<platform::ui::VTRingsView> littleRingsView_;
    std::vector<std::shared_ptr<platform::ui::WULabel>> titleLabels_;
    std::vector<std::shared_ptr<platform::ui::WULabel>> descriptionLabels_;
    std::vector<std::shared_ptr<platform::ui::WUImageView>> iconImageViews_;
    std::shared_ptr<DRNSBacklightAssertion> backlightAssertion_;
    bool hasPlayedIntroAnimation_ = false;
    platform::notify::NotificationCenter::Token activeObserver_ = 0;
    // Must be locked before use, and the lock yields null once the delegate is gone. Being weak,
    // it makes no ownership cycle with a delegate that owns this controller.
    std::weak_ptr<RGActivityGettingStartedDelegate> delegate_;
};

} // namespace ringdial
