#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/workspace/OWPlaceholder.h"
#include "platform/workspace/OWPromisedSpoolarchiveTransfer.h"
#include "platform/workspace/ZEInstallOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::workspace {

class OWInitiatingAppInstallCoordinator;

// How a coordinator ends, on the coordination client's thread.
class OWAppInstallCoordinatorObserverProtocol {
public:
    virtual ~OWAppInstallCoordinatorObserverProtocol() = default;
    virtual void coordinatorDidCompleteSuccessfully(
        const std::shared_ptr<OWInitiatingAppInstallCoordinator>&) = 0;
    virtual void
    coordinatorCanceledWithReason(const std::shared_ptr<OWInitiatingAppInstallCoordinator>&,
                                  const std::optional<Error>& reason) = 0;
};

// Class-level calls of install coordination.
class OWAppInstallCoordinator {
public:
    // The app removed fully, as the registry's full uninstall does; the completion has the
    // error or none. There is nobody here to ask for a confirmation.
    static void
    uninstallAppWithBundleID(const std::string& bundleID, bool requestUserConfirmation,
                             const std::function<void(std::optional<Error>)>& completion);
};

// One app's coordinator as the coordination service knew it when asked; the setters write
// through and refresh it. The calls are safe from any thread. The object given to
// setObserver is the one its observer hears about, holding the record it ended with.
class OWInitiatingAppInstallCoordinator
    : public OWAppInstallCoordinator,
      public std::enable_shared_from_this<OWInitiatingAppInstallCoordinator> {
public:
    using Block = std::function<void(const std::shared_ptr<OWInitiatingAppInstallCoordinator>&)>;

    static bool enumerateCoordinatorsWithBlock(const Block& block, Error* error);
    static std::shared_ptr<OWInitiatingAppInstallCoordinator>
    coordinatorForAppWithBundleID(const std::string& bundleID, uint64_t clientID,
                                  bool createIfNotExisting, bool* created, Error* error);

    explicit OWInitiatingAppInstallCoordinator(Dictionary record) : record_(std::move(record)) {}
    virtual ~OWInitiatingAppInstallCoordinator() = default;

    virtual std::string bundleID() const;
    virtual uint64_t creatorIdentifier() const;
    virtual std::optional<Error> error() const;
    virtual bool isComplete() const;

    // Null clears this object's observer; another object's of the same app is left alone.
    virtual void
    setObserver(const std::weak_ptr<OWAppInstallCoordinatorObserverProtocol>& observer);

    virtual bool hasPlaceholderPromise() const;
    virtual std::shared_ptr<OWPlaceholder> placeholderPromiseWithError(Error* error) const;
    virtual bool setPlaceholderPromise(const std::shared_ptr<OWPlaceholder>& placeholder,
                                       Error* error);
    virtual bool hasInitialODRAssetPromises() const;
    virtual bool setInitialODRAssetPromises(const Array& promises, Error* error);
    virtual bool hasInstallOptions() const;
    virtual bool setInstallOptions(const ZEInstallOptions& options, Error* error);
    virtual bool hasAppAssetPromise() const;
    virtual bool setAppAssetPromise(const std::shared_ptr<OWPromisedSpoolarchiveTransfer>& transfer,
                                    Error* error);
    virtual void cancelForReason(const Error& reason);

    Dictionary record() const;
    // For logs: the object, its app and its creator.
    std::string description() const;

    // Used by the promised transfer once its stream has been extracted.
    static bool fulfillAppAssetPromise(const std::string& bundleID, const std::string& path,
                                       Error* error);

    // The coordination client's: the record the coordinator ended with.
    void setRecord(Dictionary record);

private:
    bool setPart(const char* part, const Value& value, Error* error);
    bool hasPart(const char* part) const;

    mutable std::mutex mutex_;
    Dictionary record_;
};

} // namespace platform::workspace
