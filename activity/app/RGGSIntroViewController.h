#pragma once

#include "platform/health/VTHealthStore.h"
#include "platform/health/VTWheelchairUseCharacteristicCache.h"
#include "platform/ui/WUViewController.h"

#include <memory>

namespace ringdial {

class RGGSIntroViewController;

// Told when the wearer has been through the introduction.
class RGActivityGettingStartedDelegate {
public:
    virtual ~RGActivityGettingStartedDelegate() = default;
    virtual void viewControllerDidFinishGettingStartedFlow(RGGSIntroViewController& intro) = 0;
};

// The introduction that opens the getting-started flow: for now a plain screen that ends
// when told to.
class RGGSIntroViewController : public platform::ui::WUViewController {
public:
    RGGSIntroViewController(std::shared_ptr<VTHealthStore> store,
                            std::shared_ptr<VTWheelchairUseCharacteristicCache> cache)
        : store_(std::move(store)), cache_(std::move(cache)) {}
    std::string className() const override { return "RGGSIntroViewController"; }
    void setDelegate(std::weak_ptr<RGActivityGettingStartedDelegate> d) {
        delegate_ = std::move(d);
    }
    // The last page's button.
    void finish() {
        if (auto d = delegate_.lock())
            d->viewControllerDidFinishGettingStartedFlow(*this);
    }

private:
    std::shared_ptr<VTHealthStore> store_;
    std::shared_ptr<VTWheelchairUseCharacteristicCache> cache_;
    std::weak_ptr<RGActivityGettingStartedDelegate> delegate_;
};

} // namespace ringdial
