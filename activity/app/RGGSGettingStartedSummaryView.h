/*
 * Declares a scrolling page with one button, and the interface through which its tap is reported.
 * Construction goes through create(), which also registers the view as a cache observer; the
 * private constructor keeps callers from skipping that step. The page shares ownership of its
 * subviews but holds its delegate weakly, so the object that owns the page can also be its
 * delegate without a cycle.
 */
#pragma once

#include "platform/health/VTWheelchairUseCharacteristicCache.h"
#include "platform/ui/WUButton.h"
#include "platform/ui/WULabel.h"
#include "platform/ui/WUScrollView.h"

#include <memory>

namespace ringdial {

class RGGSGettingStartedSummaryView;

class RGGSGettingStartedSummaryViewDelegate {
public:
    virtual ~RGGSGettingStartedSummaryViewDelegate() = default;
    virtual void gettingStartedSummaryViewContinueButtonTapped(RGGSGettingStartedSummaryView&) = 0;
};

// The introduction's last page: what the three rings ask for, and "Get Started", on a
// crown-scrolled page.
class RGGSGettingStartedSummaryView : public platform::ui::WUView,
                                      public VTWheelchairUseCharacteristicCacheObserver {
public:
    // The cache may be null; the page then uses the non-wheelchair wording and is not registered
    // for changes.
    static std::shared_ptr<RGGSGettingStartedSummaryView>
    create(platform::ui::Rect frame, std::shared_ptr<VTWheelchairUseCharacteristicCache> cache);
    ~RGGSGettingStartedSummaryView() override;
    std::string className() const override { return "RGGSGettingStartedSummaryView"; }

    void setDelegate(std::weak_ptr<RGGSGettingStartedSummaryViewDelegate> d) {
        delegate_ = std::move(d);
    }
    // The crown hint: shown while asked and the content is taller than the page.
    void shouldScrollIfNeeded(bool scroll);
    // False until a layout pass has found the content taller than the page.
    bool needsContentScrolling() const { return needContentScrolling_; }

    // The constructor creates all three subviews, so these references can be taken as soon as
    // create() returns.
    platform::ui::WUScrollView& scrollView() { return *scrollView_; }
    platform::ui::WULabel& descriptionTextLabel() { return *descriptionText_; }
    platform::ui::WUButton& getStartedButton() { return *getStartedButton_; }

    void layoutSubviews() override;
    void wheelchairUseCharacteristicCache(VTWheelchairUseCharacteristicCache& cache,
                                          bool wheelchairUsageDidChange) override;
    // Changes label text, so call it on the main queue.
    void setWheelchairUser(bool wheelchairUser);

private:
    RGGSGettingStartedSummaryView(platform::ui::Rect frame,
                                  std::shared_ptr<VTWheelchairUseCharacteristicCache> cache);
    // Reads wheelchairUser_ and descriptionFont_, which must be set before it is called.
    platform::ui::JXAttributedString descriptionText() const;
    void updateDescriptionLabelText();
    void getStartedButtonTapped();

    std::shared_ptr<platform::ui::WUScrollView> scrollView_;
    std::shared_ptr<platform::ui::WULabel> descriptionText_;
    // Used both to draw the text and to work out its line spacing and extra height, so the
    // measurements match what is shown.
    platform::ui::WUFont descriptionFont_;
    std::shared_ptr<platform::ui::WUButton> getStartedButton_;
    bool needContentScrolling_ = false;
    std::shared_ptr<VTWheelchairUseCharacteristicCache> cache_;
    bool wheelchairUser_ = false;
    std::weak_ptr<RGGSGettingStartedSummaryViewDelegate> delegate_;
};

} // namespace ringdial
