/*
 * Lets the section and its bulletin providers call each other. The section asks for bulletins,
 * cleared info and action handling through the pure virtual methods, while a provider reaches back
 * through the delegate to publish or change its bulletins. The base holds two pieces of state, the
 * delegate and the formatting manager; both are set after construction, so a provider has to cope
 * with either being null.
 */
#pragma once

#include "activity/plugins/RGActivitySubsectionDataProviderDelegate.h"
#include "platform/bulletin/PWBulletinRequest.h"
#include "platform/bulletin/PWBulletinRequestParameters.h"
#include "platform/bulletin/PWBulletinResponse.h"
#include "platform/coaching/RGCoachingAlertAction.h"
#include "platform/coaching/RGCoachingAlertRequest.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/health/VGUIFormattingManager.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ringfeed {

// The bulletins of one subsection of the activity section. The section calls the required
// operations from the bulletin host's thread and the coaching ones from the main queue; the
// optional ones do nothing unless a provider has them.
class RGActivitySubsectionDataProvider {
public:
    virtual ~RGActivitySubsectionDataProvider() = default;

    virtual void
    handleBulletinActionResponse(const platform::bulletin::PWBulletinResponse& response) = 0;
    virtual std::vector<platform::bulletin::PWBulletinRequest> bulletinsWithRequestParameters(
        const platform::bulletin::PWBulletinRequestParameters& parameters,
        const std::optional<platform::Date>& lastCleared) = 0;
    virtual platform::Value
    clearedInfoForBulletins(const std::vector<platform::bulletin::PWBulletinRequest>& cleared,
                            const platform::Value& lastClearedInfo) = 0;

    virtual void showCoachingAlertRequest(const RGCoachingAlertRequest&) {}
    virtual void coachingAlertDismissedWithAction(const RGCoachingAlertAction&) {}
    virtual void showAlertForAchievementDefinitionIdentifier(const std::string&) {}

    void setDelegate(std::weak_ptr<RGActivitySubsectionDataProviderDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // Null once the delegate is destroyed or if none was set. Keep the returned pointer for the
    // length of the call, so that the delegate can't go away midway.
    std::shared_ptr<RGActivitySubsectionDataProviderDelegate> delegate() const {
        return delegate_.lock();
    }
    void setFormattingManager(std::shared_ptr<VGUIFormattingManager> manager) {
        formattingManager_ = std::move(manager);
    }
    // This is a reference to the member, so a later set shows through it; copy the pointer to keep
    // one manager.
    const std::shared_ptr<VGUIFormattingManager>& formattingManager() const {
        return formattingManager_;
    }

private:
    // Weak, so a provider neither keeps its delegate alive nor forms an ownership cycle with it.
    std::weak_ptr<RGActivitySubsectionDataProviderDelegate> delegate_;
    std::shared_ptr<VGUIFormattingManager> formattingManager_;
};

} // namespace ringfeed
