#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/containerclient/QRVContainer.h"
#include "platform/foundation/Error.h"
#include "platform/fs/FileURL.h"

namespace installhelper {

using platform::containerclient::QRVContainer;
using platform::fs::FileURL;

class ZEBundleContainer;

// Metadata keys the installer keeps in a container's information dictionary.
inline constexpr const char* kZESafeHarborInfoKey = "com.velbin.Hullkeeper.SafeHarborInfo";
inline constexpr const char* kZEContentProtectionClassKey = "com.velbin.Berthkit.ContentProtectionClass";
inline constexpr const char* kZEParentBundleIDKey = "com.velbin.Berthkit.ParentBundleID";
inline constexpr const char* kZEBundleMaxLinkedSDKVersionKey = "com.velbin.Berthkit.BundleMaxLinkedSDKVersion";
inline constexpr const char* kZEDemotionCompleteNotification = "BerthkitDemotionCompleteNotification";

enum ZEContainerStatus : uint64_t {
    kZEContainerStatusLive = 1,
    kZEContainerStatusStaged = 2,
    kZEContainerStatusSafeHarbor = 3,
};

// Why a staged container replaces another; 1 is a demotion, 3 a new container.
enum ZEContainerReplacementReason : int64_t {
    kZEReplacementReasonDemotion = 1,
    kZEReplacementReasonNewContainer = 3,
};

// Options of allContainersForIdentifier.
enum ZEContainerOptions : uint64_t {
    kZEContainerOptionBundle = 1,
    kZEContainerOptionData = 2,
    kZEContainerOptionRequireBundle = 4,
    kZEContainerOptionGroup = 8,
};

// The installer's view of one container of crated: live, staged or a safe harbor, and how a
// staged one is made live. Lookups answer objects of the class they are called for.
class ZEContainer : public std::enable_shared_from_this<ZEContainer> {
public:
    virtual ~ZEContainer() = default;

    static std::shared_ptr<ZEContainer> initWithContainer(std::shared_ptr<QRVContainer> container) {
        return wrapped<ZEContainer>(std::move(container));
    }

    // A fresh staged container; one left from before is destroyed first.
    template <class T = ZEContainer>
    static std::shared_ptr<T> tempContainerWithIdentifier(const std::string& identifier,
                                                          uint64_t contentClass,
                                                          platform::Error* error) {
        auto container = _freshTemporaryContainer(identifier, contentClass, error);
        return container ? wrappedOrError<T>(std::move(container), identifier, error) : nullptr;
    }

    // The live container; with create, a fresh staged one when there is none (created true).
    template <class T = ZEContainer>
    static std::shared_ptr<T> containerWithIdentifier(const std::string& identifier,
                                                      uint64_t contentClass, bool createIfNeeded,
                                                      bool* created, platform::Error* error) {
        if (created)
            *created = false;
        bool missing = false;
        auto container = _liveContainer(identifier, contentClass, &missing, error);
        if (container)
            return wrappedOrError<T>(std::move(container), identifier, error);
        if (!missing || !createIfNeeded)
            return nullptr;
        auto staged = tempContainerWithIdentifier<T>(identifier, contentClass, error);
        if (staged && created)
            *created = true;
        return staged;
    }

    template <class T = ZEContainer>
    static std::optional<std::vector<std::shared_ptr<T>>> containersWithClass(uint64_t contentClass,
                                                                              platform::Error* error) {
        auto containers = _allContainers(contentClass, error);
        if (!containers)
            return std::nullopt;
        std::vector<std::shared_ptr<T>> wrappers;
        for (auto& container : *containers) {
            if (auto wrapper = T::initWithContainer(container))
                wrappers.push_back(std::move(wrapper));
            else
                _logUnwrapped(*container);
        }
        return wrappers;
    }

    static std::optional<std::vector<std::shared_ptr<ZEContainer>>>
    allContainersForIdentifier(const std::string& identifier, uint64_t options,
                               platform::Error* error);
    static std::shared_ptr<ZEBundleContainer> _bundleContainerForIdentifier(const std::string& identifier,
                                                                            platform::Error* error);
    static std::optional<std::vector<std::string>> _groupContainerIdentifiersForBundleId(const std::string& identifier);

    FileURL containerURL() const { return container_->url(); }
    uint64_t contentClass() const { return container_->containerClass(); }
    const std::shared_ptr<QRVContainer>& container() const { return container_; }
    uint64_t status() const { return status_; }
    std::string description() const;

    bool makeContainerLiveWithError(platform::Error* error) {
        return makeContainerLiveReplacingContainer(nullptr, kZEReplacementReasonNewContainer, error);
    }
    virtual bool makeContainerLiveReplacingContainer(const std::shared_ptr<ZEContainer>& existing,
                                                     int64_t reason, platform::Error* error);
    bool purgeContentWithError(platform::Error* error);
    uint64_t diskUsage();
    bool captureStoreDataFromDirectory(const FileURL& directory, bool doCopy, bool failureIsFatal,
                                       platform::Error* error);

protected:
    explicit ZEContainer(std::shared_ptr<QRVContainer> container);
    // The subclass's own reading of a found container; false: no object.
    virtual bool finishWrapping() { return true; }

    template <class T>
    static std::shared_ptr<T> wrapped(std::shared_ptr<QRVContainer> container) {
        if (!container)
            return nullptr;
        std::shared_ptr<T> wrapper(new T(std::move(container)));
        return wrapper->finishWrapping() ? wrapper : nullptr;
    }

private:
    template <class T>
    static std::shared_ptr<T> wrappedOrError(std::shared_ptr<QRVContainer> container,
                                             const std::string& identifier, platform::Error* error) {
        auto wrapper = T::initWithContainer(std::move(container));
        if (!wrapper)
            platform::setError(error, _wrapFailure(identifier));
        return wrapper;
    }
    static std::shared_ptr<QRVContainer> _freshTemporaryContainer(const std::string& identifier,
                                                                  uint64_t contentClass,
                                                                  platform::Error* error);
    static std::shared_ptr<QRVContainer> _liveContainer(const std::string& identifier,
                                                        uint64_t contentClass, bool* missing,
                                                        platform::Error* error);
    static std::optional<std::vector<std::shared_ptr<QRVContainer>>>
    _allContainers(uint64_t contentClass, platform::Error* error);
    static void _logUnwrapped(const QRVContainer& container);
    static platform::Error _wrapFailure(const std::string& identifier);

    bool _makeStagedContainerLive(const std::shared_ptr<ZEContainer>& existing, int64_t reason,
                                  platform::Error* error);

    std::shared_ptr<QRVContainer> container_;
    uint64_t status_ = 0;
};

// Not-found of the container manager: code 21 of its domain.
bool ZEIsContainerNotFound(const platform::Error& error);

} // namespace installhelper
