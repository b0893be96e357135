#pragma once

#include "appinstall/FRYExtractionProgress.h"
#include "appinstall/FRYHOPSocketManager.h"
#include "appinstall/FRYInstallerEnvironment.h"
#include "appinstall/FRYInstallerReceiverInstallOperation.h"
#include "appinstall/FRYPowerAssertion.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Value.h"
#include "platform/tube/Transaction.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace appinstall {

enum FRYReceiverState : int32_t {
    FRYReceiverStateIdle = 0,
    FRYReceiverStateReceiving = 1,
    FRYReceiverStateAwaitingInstall = 2,
    FRYReceiverStateInstalling = 3,
    FRYReceiverStateInstalled = 4,
};

// Transfer message types, the "T" of every dictionary frame.
enum FRYTransferMessageType : uint8_t {
    FRYTransferMessageHello = 1,
    FRYTransferMessageHelloResponse = 2,
    FRYTransferMessageTransferDone = 3,
    FRYTransferMessageInstall = 4,
    FRYTransferMessageInstallProgress = 5,
    FRYTransferMessageInstallDone = 6,
    FRYTransferMessageCancel = 7,
    FRYTransferMessageCancelled = 8,
    FRYTransferMessageReset = 9,
};

// The watch's end of an app transfer: a hello it checks, the archive it extracts as the bytes
// arrive, and the install it has the registry run, each step answered on the phone's socket.
// Every field lives on `queue`; the extractor reports progress to a delegate of its own
// transfer, detached when the receiver gives the extractor up or resets.
class FRYInstallerReceiver : public FRYHOPSocketManagerDelegateProtocol,
                             public std::enable_shared_from_this<FRYInstallerReceiver> {
public:
    // The process's one receiver, over the platform.
    static std::shared_ptr<FRYInstallerReceiver> sharedInstaller();
    // A receiver over these collaborators (tests).
    static std::shared_ptr<FRYInstallerReceiver>
    initWithEnvironment(FRYInstallerEnvironment environment);

    // Once, at start: clears what an earlier run staged and opens the phone's service.
    void beginReceiving();

    void receivedDictionaryOrData(const platform::Value& object) override;
    void socketDidCloseWithError(const platform::Error& error) override;

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }
    // On `queue`.
    int32_t state() const { return state_; }
    const std::optional<std::string>& stagingPath() const { return stagingPath_; }
    bool holdsTransaction() const { return transaction_ != nullptr; }
    bool holdsPowerAssertion() const { return powerAssertion_ != nullptr; }
    bool watchdogArmed() const { return operationWatchdog_ != nullptr; }
    const std::shared_ptr<FRYInstallerReceiverInstallOperation>& currentInstallOperation() const {
        return currentInstallOperation_;
    }

private:
    struct InstallFlags;

    explicit FRYInstallerReceiver(FRYInstallerEnvironment environment);

    void _onQueue_handleDictionaryMessage(const platform::Dictionary& message);
    void _onQueue_handleDataMessage(const platform::Data& data);
    void _onQueue_handleHello(const platform::Dictionary& message);
    void _onQueue_handleInstall(const platform::Dictionary& message);
    void _onQueue_installProfiles(const platform::Dictionary& profiles);
    void _onQueue_beginInstallThenUpdatePreferences(
        const std::optional<platform::Dictionary>& preferences);
    void _onQueue_installProgress(const std::shared_ptr<InstallFlags>& flags, bool detached,
                                  const platform::Dictionary& progress);
    void _onQueue_installCompleted(const std::shared_ptr<InstallFlags>& flags, bool detached,
                                   const std::optional<platform::Error>& error);
    void _onQueue_updatePreferencesWithDict(const platform::Dictionary& preferences);
    void _onQueue_sendResetForError(const platform::Error& error);
    void _onQueue_reset();
    void _onQueue_installEnded();
    void _onQueue_armWatchdog();
    void _onQueue_disarmWatchdog();
    void _onQueue_watchdogFired();
    void _onQueue_detachExtractionProgress();
    // One extractor call, waited for within the bound; the error, or none and the flag.
    int64_t _onQueue_supply(const platform::Data& data, bool* archiveComplete);
    int64_t _onQueue_finishStream();
    int64_t _spaceIsAvailableForInstallSize(uint64_t size, uint64_t* available);
    std::optional<std::string> _makeTempDirectoryWithError(platform::Error* error);
    void _removeStagingFolder();
    bool _onQueue_isRecordPadding(const platform::Data& data) const;
    std::shared_ptr<FRYInstallProgress> _progress();
    void _cancelProgress();
    bool write(const platform::Dictionary& message, platform::Error* error);
    std::string flags() const;

    const FRYInstallerEnvironment env_;
    bool isPlaceholderInstall_ = false;
    bool isUserInitiated_ = false;
    // The archive's size the hello declared, and the bytes of it received so far.
    uint64_t declaredSize_ = 0;
    uint64_t receivedSize_ = 0;
    std::shared_ptr<FRYTransferSocket> socket_;
    const std::shared_ptr<platform::dispatch::Queue> queue_;
    int32_t state_ = FRYReceiverStateIdle;
    std::optional<std::string> stagingPath_;
    // The staging folder, held open for the extractor, and its name in the staging root.
    platform::FileDescriptor stagingFolder_;
    std::string stagingName_;
    std::optional<std::string> bundleID_;
    std::shared_ptr<FRYTransferExtractor> extractor_;
    std::shared_ptr<FRYExtractionProgress> extractionProgress_;
    std::shared_ptr<platform::tube::Transaction> transaction_;
    std::unique_ptr<FRYPowerAssertion> powerAssertion_;
    std::shared_ptr<FRYInstallerReceiverInstallOperation> currentInstallOperation_;
    std::shared_ptr<InstallFlags> currentInstallFlags_;
    std::shared_ptr<platform::dispatch::TimerSource> operationWatchdog_;
};

} // namespace appinstall
