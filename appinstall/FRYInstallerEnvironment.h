#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "appinstall/FRYHOPSocketManager.h"
#include "platform/dispatch/Queue.h"
#include "platform/extractor/ExtractionStream.h"
#include "platform/extractor/FQExtractorDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/workspace/RNApplicationProxy.h"

// What the transfer receiver works with, built in main over the platform and by tests over
// fakes: the phone's socket, the streaming extractor, the application registry, the
// installer's capability check, the profile store, the purge service and preferences.
namespace appinstall {

// The receiver's end of the phone's socket (the socket manager in the daemon).
class FRYTransferSocket {
public:
    virtual ~FRYTransferSocket() = default;
    virtual bool writeDictionary(const platform::Dictionary& dictionary, platform::Error* error) = 0;
    virtual void resetSocket() = 0;
};

// A streaming extractor writing into one directory; each call completes exactly once.
class FRYTransferExtractor {
public:
    virtual ~FRYTransferExtractor() = default;
    virtual void supplyBytes(platform::Data bytes, platform::extractor::SupplyCompletion completion) = 0;
    virtual void finishStreamWithCompletionBlock(platform::extractor::FinishCompletion completion) = 0;
};

// A placeholder's loading progress of one phase.
class FRYInstallProgress {
public:
    virtual ~FRYInstallProgress() = default;
    virtual int64_t installState() const = 0;
    virtual void setInstallState(int64_t state) = 0;
    virtual int64_t totalUnitCount() const = 0;
    virtual void setTotalUnitCount(int64_t count) = 0;
    virtual void setCompletedUnitCount(int64_t count) = 0;
};

// The registry calls of a transfer.
class FRYWorkspace {
public:
    using ProgressBlock = std::function<void(const platform::Dictionary& progress)>;
    virtual ~FRYWorkspace() = default;
    // Returns once the install has finished; the block may run on any thread.
    virtual bool installApplication(const std::string& path, const platform::Dictionary& options,
                                    platform::Error* error, const ProgressBlock& block) = 0;
    virtual bool uninstallApplication(const std::string& bundleID,
                                      const platform::Dictionary& options) = 0;
    virtual std::shared_ptr<platform::workspace::RNApplicationProxy>
    applicationProxyForIdentifier(const std::string& bundleID, bool placeholder) = 0;
    virtual std::shared_ptr<FRYInstallProgress>
    installProgressForApplication(const std::shared_ptr<platform::workspace::RNApplicationProxy>& proxy,
                                  int64_t phase) = 0;
    virtual bool installPhaseFinishedForProgress(const std::shared_ptr<FRYInstallProgress>& progress) = 0;
    virtual bool applicationIsInstalled(const std::string& bundleID) = 0;
};

struct FRYInstallerEnvironment {
    using SocketMaker = std::function<std::shared_ptr<FRYTransferSocket>(
        std::weak_ptr<FRYHOPSocketManagerDelegateProtocol>, std::shared_ptr<platform::dispatch::Queue>)>;
    // Null when no extractor can be made for the directory; no more than `byteCap` bytes
    // may be extracted.
    using ExtractorMaker = std::function<std::shared_ptr<FRYTransferExtractor>(
        const std::string& path, uint64_t byteCap,
        std::weak_ptr<platform::extractor::FQExtractorDelegate> delegate)>;

    SocketMaker makeSocket;
    ExtractorMaker makeExtractor;
    std::shared_ptr<FRYWorkspace> workspace;
    // BerthkitCheckCapabilitiesMatch: null, or the check's answer.
    std::function<std::optional<platform::Dictionary>(const platform::Value& capabilities,
                                                      const platform::Dictionary& options)>
        checkCapabilities;
    // JQVProfileCreateWithData then JQVInstallProvisioningProfile: none when no profile
    // could be made, else the install's result; and the text for a non-zero result.
    std::function<std::optional<uint32_t>(const platform::Data& bytes)> installProfile;
    std::function<std::string(uint32_t code)> profileErrorString;
    // HoardpurgeCacheable, HoardpurgeCurrentCacheableSpace.
    std::function<bool()> cacheable;
    std::function<uint64_t()> cacheableSpace;
    // The two preference calls in a container (a device path).
    std::function<void(const std::string& key, const platform::Value& value,
                       const std::string& domain, const std::string& container)>
        setAppValueWithContainer;
    std::function<bool(const std::string& domain, const std::string& container)>
        appSynchronizeWithContainer;
    // How long the phone may stay silent, and how long one extractor call may take.
    std::chrono::nanoseconds watchdogInterval = std::chrono::seconds(300);
    std::chrono::nanoseconds extractorTimeout = std::chrono::seconds(300);

    // Everything over the platform: the socket manager on the phone link, FQExtractor,
    // workspaced, the installer's capabilities, the profile store, the purge service.
    static FRYInstallerEnvironment platformEnvironment();
};

} // namespace appinstall
