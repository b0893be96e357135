#pragma once

#include "platform/vitalhost/VQBackgroundTaskScheduler.h"
#include "platform/vitalhost/VQProfile.h"
#include "platform/vitalhost/VQRecordedObject.h"
#include "platform/vitalhost/VQVitalhostReadyObserver.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The health daemon as its plug-in sees it: the primary profile, the scheduler, the services
// the plug-in hands it (recorded as calls on {"host": "vitalhost"}), daemon ready and the
// collectors for the current hardware. What a test scripts: whether a plug-in's base initialiser
// declines (what the fakes answer is the ledger's). Its operations are virtual so that a plug-in
// calling them runs the daemon's code; safe from any thread.
class VQVitalhost : public VQRecordedObject {
public:
    VQVitalhost();

    virtual std::shared_ptr<VQProfile> primaryProfile() const { return profile_; }
    virtual std::shared_ptr<VQBackgroundTaskScheduler> backgroundTaskScheduler() const {
        return scheduler_;
    }

    virtual void setAlertSuppressionService(std::shared_ptr<VQRecordedObject> service);
    virtual std::shared_ptr<VQRecordedObject> alertSuppressionService() const;
    virtual void setAchievementDefinitionAlertManager(std::shared_ptr<VQRecordedObject> manager);
    virtual void registerForDaemonReady(std::weak_ptr<VQVitalhostReadyObserver> observer);
    // One collector of the class for this hardware, made (and so numbered) now.
    virtual std::vector<std::shared_ptr<VQRecordedObject>>
    createCollectorsForCurrentHardware(const std::string& collectorClass);

    // Tells the observers registered by now, the first time only; how many were told.
    virtual size_t announceDaemonReady();

    virtual bool baseInitDeclines() const;
    virtual void setBaseInitDeclines(bool declines);

private:
    std::shared_ptr<VQProfile> profile_ = std::make_shared<VQProfile>();
    std::shared_ptr<VQBackgroundTaskScheduler> scheduler_ =
        std::make_shared<VQBackgroundTaskScheduler>();
    mutable std::mutex mutex_;
    std::shared_ptr<VQRecordedObject> suppressionService_;
    std::shared_ptr<VQRecordedObject> definitionAlertManager_;
    std::vector<std::weak_ptr<VQVitalhostReadyObserver>> readyObservers_;
    bool ready_ = false;
    bool baseInitDeclines_ = false;
};
