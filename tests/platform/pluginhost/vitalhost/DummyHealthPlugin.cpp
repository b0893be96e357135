// A health-daemon plug-in for the host's tests, on its own copy of the framework. Made with the
// daemon, it makes three recording fakes wired as a real plug-in wires its managers:
//   1 "DummySettings"  (the daemon)
//   2 "DummyCollector" (the profile, 1)
//   3 "DummyNotifier"  (the profile's summary helper, the scheduler)
// hands 3 to the daemon as its alert suppression service and registers for daemon ready, which
// it records as "daemonReady:" on 3. A notification goes to 1 then 2 and is taken when it is
// "taken". Its collectors are the daemon's for "DummyHardwareCollector". A date override goes
// to the profile's summary helper, date first, then zone. The notification "startTimer" starts a
// 60-second timer that records "timerFired" on 3 when it fires.
#include "platform/dispatch/Queue.h"
#include "platform/homescreen/DRNPITimer.h"
#include "platform/vitalhost/VQHealthExtensionsPlugin.h"

#include <memory>

namespace {

using platform::Array;

class DummyHealthPlugin : public VQHealthExtensionsPlugin,
                          public std::enable_shared_from_this<DummyHealthPlugin> {
public:
    explicit DummyHealthPlugin(VQVitalhost& daemon) : VQHealthExtensionsPlugin(daemon) {
        auto profile = daemon.primaryProfile();
        settings_ = std::make_shared<VQRecordedObject>("DummySettings", Array{daemon.identity()});
        collector_ = std::make_shared<VQRecordedObject>(
            "DummyCollector", Array{profile->identity(), settings_->identity()});
        notifier_ = std::make_shared<VQRecordedObject>(
            "DummyNotifier", Array{profile->currentActivitySummaryHelper()->identity(),
                                   daemon.backgroundTaskScheduler()->identity()});
        daemon.setAlertSuppressionService(notifier_);
    }

    void registerForReady() { vitalhost().registerForDaemonReady(weak_from_this()); }

    std::string pluginIdentifier() override { return "com.velbin.test.DummyHealthPlugin"; }

    bool daemonDidReceiveNotification(const std::string& name) override {
        settings_->record("daemonDidReceiveNotification:", {name});
        collector_->record("daemonDidReceiveNotification:", {name});
        if (name == "startTimer")
            startTimer();
        return name == "taken";
    }

    std::vector<std::shared_ptr<VQRecordedObject>> dataCollectors() override {
        return vitalhost().createCollectorsForCurrentHardware("DummyHardwareCollector");
    }

    void setCurrentActivityCacheOverrideDate(std::optional<platform::Date> date,
                                             std::shared_ptr<const platform::JXTimeZone> zone,
                                             std::function<void()> completion) override {
        auto helper = vitalhost().primaryProfile()->currentActivitySummaryHelper();
        helper->setDateOverride(date);
        helper->setTimezoneOverride(zone);
        if (completion)
            completion();
    }

    void daemonReady(VQVitalhost& daemon) override {
        notifier_->record("daemonReady:", {daemon.identity()});
    }

private:
    void startTimer() {
        auto notifier = notifier_;
        timer_ =
            DRNPITimer::initWithFireInterval(60, 2, "com.velbin.test.DummyHealthPlugin", queue_,
                                             [notifier] { notifier->record("timerFired"); });
        queue_->sync([this] { timer_->schedule(); });
    }

    std::shared_ptr<VQRecordedObject> settings_, collector_, notifier_;
    std::shared_ptr<platform::dispatch::Queue> queue_ =
        platform::dispatch::Queue::serial("com.velbin.test.DummyHealthPlugin");
    std::shared_ptr<DRNPITimer> timer_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void* DummyHealthPluginCreate(void* daemon) {
    auto& vitalhost = *static_cast<VQVitalhost*>(daemon);
    if (!VQHealthExtensionsPlugin::canInitWithVitalhost(vitalhost))
        return nullptr;
    // Kept for the life of the process, as the daemon keeps its plug-in.
    static auto* held =
        new std::shared_ptr<DummyHealthPlugin>(std::make_shared<DummyHealthPlugin>(vitalhost));
    (*held)->registerForReady();
    return static_cast<VQHealthExtensionsPlugin*>(held->get());
}
