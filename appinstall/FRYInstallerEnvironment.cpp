/*
 * Connects the installer receiver to the real platform. Thin adapters wrap the socket manager,
 * extractor, progress and workspace behind the receiver's interfaces, and platformEnvironment
 * gathers them with a few plain functions into one environment. The receiver then reaches the
 * platform through that environment, and sharedInstaller builds the process-wide receiver from it.
 * The socket and extractor factories return null when the wrapped object cannot be made, so their
 * callers must check.
 */
#include "appinstall/FRYInstallerEnvironment.h"

#include "appinstall/FRYInstallerReceiver.h"
#include "platform/extractor/FQExtractor.h"
#include "platform/foundation/DevicePath.h"
#include "platform/jqv/JQV.h"
#include "platform/jqv/JQVError.h"
#include "platform/prefs/Preferences.h"
#include "platform/purge/Hoardpurge.h"
#include "platform/workspace/Berthkit.h"
#include "platform/workspace/RNApplicationWorkspace.h"

namespace appinstall {

namespace ws = platform::workspace;
namespace ex = platform::extractor;
using platform::Dictionary;
using platform::Value;

namespace {

// Shares ownership of the manager for as long as the receiver keeps this socket. The manager
// refers back to its delegate weakly, so the two do not keep each other alive. Both calls wait on
// the manager's internal queue and must not be made from it.
class ManagerSocket final : public FRYTransferSocket {
public:
    explicit ManagerSocket(std::shared_ptr<FRYHOPSocketManager> manager) : manager_(std::move(manager)) {}
    bool writeDictionary(const Dictionary& dictionary, platform::Error* error) override {
        return manager_->writeDictionary(dictionary, error);
    }
    void resetSocket() override { manager_->resetSocket(); }

private:
    std::shared_ptr<FRYHOPSocketManager> manager_;
};

// Holds no state of its own: bytes and completions are moved straight through, and outcomes come
// back through the completions instead of return values.
class PlatformExtractor final : public FRYTransferExtractor {
public:
    explicit PlatformExtractor(std::shared_ptr<ex::FQExtractor> extractor) : extractor_(std::move(extractor)) {}
    void supplyBytes(platform::Data bytes, ex::SupplyCompletion completion) override {
        extractor_->supplyBytes(std::move(bytes), std::move(completion));
    }
    void finishStreamWithCompletionBlock(ex::FinishCompletion completion) override {
        extractor_->finishStreamWithCompletionBlock(std::move(completion));
    }

private:
    std::shared_ptr<ex::FQExtractor> extractor_;
};

// Lets the receiver drive a progress object without knowing its platform type. The wrapped pointer
// must not be null, since the methods use it unchecked; progress() hands it back for calls that
// need the platform object itself.
class PlatformProgress final : public FRYInstallProgress {
public:
    explicit PlatformProgress(std::shared_ptr<ws::RNInstallProgress> progress) : progress_(std::move(progress)) {}
    int64_t installState() const override { return progress_->installState(); }
    void setInstallState(int64_t state) override { progress_->setInstallState(state); }
    int64_t totalUnitCount() const override { return progress_->totalUnitCount(); }
    void setTotalUnitCount(int64_t count) override { progress_->setTotalUnitCount(count); }
    void setCompletedUnitCount(int64_t count) override { progress_->setCompletedUnitCount(count); }
    const std::shared_ptr<ws::RNInstallProgress>& progress() const { return progress_; }

private:
    std::shared_ptr<ws::RNInstallProgress> progress_;
};

// Forwards to the default workspace, fetched anew for each call, so the adapter is stateless and
// one instance can be shared. Option dictionaries are wrapped in a Value on the way, as the
// platform calls take them in that form.
class PlatformWorkspace final : public FRYWorkspace {
public:
    bool installApplication(const std::string& path, const Dictionary& options, platform::Error* error,
                            const ProgressBlock& block) override {
        return workspace().installApplication(path, Value(options), error, block);
    }
    bool uninstallApplication(const std::string& bundleID, const Dictionary& options) override {
        return workspace().uninstallApplication(bundleID, Value(options));
    }
    std::shared_ptr<ws::RNApplicationProxy> applicationProxyForIdentifier(const std::string& bundleID,
                                                                          bool placeholder) override {
        return workspace().applicationProxyForIdentifier(bundleID, placeholder);
    }
    std::shared_ptr<FRYInstallProgress>
    installProgressForApplication(const std::shared_ptr<ws::RNApplicationProxy>& proxy, int64_t phase) override {
        auto progress = workspace().installProgressForApplication(proxy, phase);
        // A missing progress stays null instead of being wrapped, so the caller can test for it; a
        // wrapper around null would crash on its first use.
        return progress ? std::make_shared<PlatformProgress>(std::move(progress)) : nullptr;
    }
    bool installPhaseFinishedForProgress(const std::shared_ptr<FRYInstallProgress>& progress) override {
        // Unwraps what installProgressForApplication handed out. A null pointer or another
        // implementation of the interface makes the cast yield null, and the result is then false
        // without the workspace being asked.
        auto* platformProgress = dynamic_cast<PlatformProgress*>(progress.get());
        return platformProgress && workspace().installPhaseFinishedForProgress(platformProgress->progress());
    }
    bool applicationIsInstalled(const std::string& bundleID) override {
        return workspace().applicationIsInstalled(bundleID);
    }

private:
    static ws::RNApplicationWorkspace& workspace() { return ws::RNApplicationWorkspace::defaultWorkspace(); }
};

// The registry names containers by device path; preferences are files on the host.
std::string containerHostPath(const std::string& container) {
    const std::string root = platform::deviceRoot();
    // A path already under the device root is returned as it is, so the root is not applied twice.
    // With a root of /tmp/dev, /tmp/dev/var/a stays unchanged while /var/a goes through
    // DevicePath. With an empty root, every path does.
    if (!root.empty() && container.compare(0, root.size(), root) == 0)
        return container;
    return platform::DevicePath(container);
}

} // namespace

// Builds a fresh environment on each call. The functions capture nothing, so copies of the
// environment can outlive this call; the workspace adapter is shared between such copies.
FRYInstallerEnvironment FRYInstallerEnvironment::platformEnvironment() {
    FRYInstallerEnvironment env;
    env.makeSocket = [](std::weak_ptr<FRYHOPSocketManagerDelegateProtocol> delegate,
                        std::shared_ptr<platform::dispatch::Queue> queue) -> std::shared_ptr<FRYTransferSocket> {
        auto manager = FRYHOPSocketManager::initWithDelegate(std::move(delegate), std::move(queue));
        return manager ? std::make_shared<ManagerSocket>(std::move(manager)) : nullptr;
    };
    env.makeExtractor = [](const std::string& path, uint64_t byteCap,
                           std::weak_ptr<ex::FQExtractorDelegate> delegate) -> std::shared_ptr<FRYTransferExtractor> {
        // The cap travels as an extractor option, so the limit on extracted bytes is left to the
        // extractor and is not counted here.
        const Dictionary options{{ex::FQExtractorOptionsMaxExtractedBytes, byteCap}};
        uint64_t offset = 0;
        auto extractor = ex::FQExtractor::initWithPath(path, &options, &offset);
        if (!extractor)
            return nullptr;
        // Set before the extractor is handed out, so the delegate is in place by the time the
        // first bytes can be supplied.
        extractor->setDelegate(std::move(delegate));
        return std::make_shared<PlatformExtractor>(std::move(extractor));
    };
    env.workspace = std::make_shared<PlatformWorkspace>();
    env.checkCapabilities = [](const Value& capabilities, const Dictionary& options) {
        return ws::BerthkitCheckCapabilitiesMatch(capabilities, Value(options));
    };
    // An empty result means the bytes did not yield a profile and no installation was tried.
    // Otherwise the installation's own code is returned, whatever it is, and profileErrorString
    // can turn it into text.
    env.installProfile = [](const platform::Data& bytes) -> std::optional<uint32_t> {
        JQVProfileRef profile = JQVProfileCreateWithData(bytes);
        if (!profile)
            return std::nullopt;
        return JQVInstallProvisioningProfile(profile);
    };
    env.profileErrorString = [](uint32_t code) { return JQVCopyErrorStringForErrorCode(code); };
    env.cacheable = [] { return platform::purge::HoardpurgeCacheable(); };
    env.cacheableSpace = [] { return platform::purge::HoardpurgeCurrentCacheableSpace(); };
    env.setAppValueWithContainer = [](const std::string& key, const Value& value, const std::string& domain,
                                      const std::string& container) {
        // The container is translated exactly as in appSynchronizeWithContainer below; if the two
        // differed, the synchronise would address another place than the one written.
        platform::prefs::setAppValueWithContainer(key, value, domain, containerHostPath(container));
    };
    env.appSynchronizeWithContainer = [](const std::string& domain, const std::string& container) {
        return platform::prefs::appSynchronizeWithContainer(domain, containerHostPath(container));
    };
    return env;
}

// Here rather than beside the receiver, so that the receiver's library needs no platform.
std::shared_ptr<FRYInstallerReceiver> FRYInstallerReceiver::sharedInstaller() {
    // The static is initialised once, even when several threads make the first call together. The
    // pointer is deliberately not deleted, so the receiver is not torn down at process exit while
    // queues may still use it. Later calls return whatever the first one produced.
    static auto* installer =
        new std::shared_ptr<FRYInstallerReceiver>(initWithEnvironment(FRYInstallerEnvironment::platformEnvironment()));
    return *installer;
}

} // namespace appinstall
