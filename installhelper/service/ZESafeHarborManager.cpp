/*
 * Turns a prepared source directory into a live data container, in steps that are undone when one
 * fails. The entry point checks the type and loads the source's Info.plist before it creates
 * anything, then passes the new container to fill, which marks it, moves the data in, builds the
 * default structure and makes it live. If a step fails once entries have moved, they are sent back
 * to the source and the entry point destroys the container. The source directory is removed only
 * after fill has succeeded. Failures during clean-up are logged and do not change the result.
 */
#include "installhelper/service/ZESafeHarborManager.h"

#include "installhelper/containers/ZEDataContainer.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "shared/installutilities/BerthkitAdditions.h"

#include <algorithm>
#include <array>
#include <vector>

namespace installhelper {

using platform::Error;

// Log lines and errors from the helpers use this name too, so a message from moveEntries or fill
// appears under the entry point.
static constexpr const char* kFn =
    "-[ZESafeHarborManager fromZEH_createSafeHarborWithIdentifier:containerType:andMigrateDataFrom:withError:]";
// App data, app-extension data, VPN plug-in data and app groups.
static constexpr std::array<int32_t, 4> kSafeHarborTypes{2, 4, 6, 7};

ZESafeHarborManager& ZESafeHarborManager::defaultManager() {
    // Created on first use and never deleted, so the reference stays valid even while static
    // objects are destroyed at exit.
    static auto* manager = new ZESafeHarborManager();
    return *manager;
}

// The result is false in each case, so a caller can log, set the error and leave in one statement.
// The line is a parameter because __LINE__ written in here would give the same number for every
// caller.
template <class... Args>
static bool fail(Error* error, int line, const Error* underlying, int64_t code, const char* format,
                 Args&&... args) {
    platform::setError(error, _CreateAndLogError(kFn, line, ZEInstallerErrorDomain, code, underlying, nullptr,
                                                 format, std::forward<Args>(args)...));
    return false;
}

// Every entry of the source's "Container" into the new container, in listing order; the
// names of those moved are kept, so that a failure can put them back.
static bool moveEntries(const ZEFileManager& files, const FileURL& contents, const FileURL& into,
                        std::vector<std::string>* moved, Error* error) {
    Error listError;
    // When the listing fails, moved is still empty, so the caller's rollback has nothing to put
    // back.
    auto entries = files.urlsForItemsInDirectoryAtURL(contents, true, &listError);
    if (!entries)
        return fail(error, __LINE__, &listError, kZEErrorContainerFailed,
                    "Failed to get URLs for items in safe harbor's container directory at %@ : %@",
                    contents.path(), listError);
    for (const FileURL& entry : *entries) {
        const std::string name = entry.lastPathComponent();
        const FileURL destination = into.URLByAppendingPathComponent(name);
        Error removeError;
        // A failed removal is only logged, because the move that follows decides whether this
        // entry fails.
        if (files.itemExistsAtURL(destination) && !files.removeItemAtURL(destination, &removeError))
            ZELog(kZELogLevelError, kFn, "Failed to remove destination of safe harbor install %@ : %@",
                  destination.path(), removeError);
        Error moveError;
        if (!files.moveItemIfExistsAtURL(entry, destination, &moveError))
            return fail(error, __LINE__, &moveError, kZEErrorContainerFailed, "Failed to move %@ to %@ : %@",
                        entry.path(), destination.path(), moveError);
        // Recorded only after the move has succeeded. If A moves and B fails, moved holds just A,
        // and C was never touched.
        moved->push_back(name);
    }
    return true;
}

// The harbored data goes back where it came from, so the source can be registered again.
static void moveEntriesBack(const ZEFileManager& files, const std::vector<std::string>& moved,
                            const FileURL& from, const FileURL& contents) {
    // The loop goes on after a failed entry, so one stuck item does not keep the others from going
    // back.
    for (const std::string& name : moved) {
        const FileURL entry = from.URLByAppendingPathComponent(name);
        const FileURL back = contents.URLByAppendingPathComponent(name);
        Error error;
        if (!files.moveItemIfExistsAtURL(entry, back, &error))
            ZELog(kZELogLevelError, kFn, "Failed to move %@ back to %@ : %@", entry.path(), back.path(), error);
    }
}

// A failure here is logged and not returned: the caller already holds the error from fill, and
// that is the one to report.
static void destroy(ZEDataContainer& container, const std::string& identifier, long type) {
    container.container()->destroyContainerWithCompletion([&](const std::optional<Error>& error) {
        if (error)
            ZELog(kZELogLevelError, kFn,
                  "Failed to destroy safe harbor container from failed register operation for identifier %@ "
                  "container type %ld : %@",
                  identifier, type, *error);
    });
}

// Steps on the new, staged container: the mark, the data, the structure, live.
static bool fill(const ZEFileManager& files, ZEDataContainer& container, const std::string& identifier,
                 long type, const platform::Dictionary& info, const FileURL& source, Error* error) {
    const FileURL url = container.containerURL();
    if (!url)
        return fail(error, __LINE__, nullptr, kZEErrorContainerFailed,
                    "Failed to get URL for new safe harbor container with identifier %@ type %ld: %@", identifier,
                    type, platform::Value());
    Error step;
    const platform::Value mark(info);
    // The mark is set before any data moves, so a failure here leaves the source untouched and
    // only the container has to be destroyed.
    if (!container.container()->setInfoValue(&mark, kZESafeHarborInfoKey, &step))
        return fail(error, __LINE__, &step, kZEErrorContainerFailed,
                    "Failed to set safe harbor attribute on new safe harbor container with identifier %@ type %ld: %@",
                    identifier, type, step);
    const FileURL contents = source.URLByAppendingPathComponent("Container", true);
    std::vector<std::string> moved;
    if (!moveEntries(files, contents, url, &moved, error)) {
        moveEntriesBack(files, moved, url, contents);
        return false;
    }
    // The entries now live in the new container. From here on each failing step must move them
    // back before returning, because the caller then destroys the container and whatever is still
    // in it.
    if (!container.container()->recreateDefaultStructureWithError(&step)) {
        moveEntriesBack(files, moved, url, contents);
        return fail(error, __LINE__, &step, kZEErrorContainerFailed,
                    "Failed to recreate default container structure for container with identifier %@ type %ld: %@",
                    identifier, type, step);
    }
    // Going live comes last, so the rollback works on a container that is not yet live, and
    // nothing after this step can fail.
    if (!container.makeContainerLiveWithError(&step)) {
        moveEntriesBack(files, moved, url, contents);
        return fail(error, __LINE__, &step, kZEErrorContainerFailed,
                    "Failed to make safe harbor active for container with identifier %@ type %ld: %@", identifier,
                    type, step);
    }
    return true;
}

// On failure the source directory stays, with its entries put back as far as the moves back
// succeed.
bool ZESafeHarborManager::fromZEH_createSafeHarborWithIdentifier(const std::string& identifier,
                                                                 int32_t containerType, const FileURL& source,
                                                                 Error* error) const {
    const long type = containerType;
    // Other types are refused before the file system is touched: 2 passes, 3 gives
    // kZEErrorSafeHarborUnsupportedType.
    if (std::find(kSafeHarborTypes.begin(), kSafeHarborTypes.end(), containerType) == kSafeHarborTypes.end())
        return fail(error, __LINE__, nullptr, kZEErrorSafeHarborUnsupportedType,
                    "Safe harbors are not supported for container type %ld", type);
    const FileURL infoURL = source.URLByAppendingPathComponent("Info/Info.plist");
    // This dictionary becomes the mark that fill sets on the container, so it must be readable
    // before a container is created.
    auto info = shared::ZE_dictionaryWithContentsOfURL(infoURL, 0, nullptr);
    if (!info)
        return fail(error, __LINE__, nullptr, kZEErrorSafeHarborDestination,
                    "Could not load safe harbor Info.plist at path %@", infoURL.path());
    bool created = false;
    Error lookupError;
    auto container = ZEDataContainer::containerWithIdentifier<ZEDataContainer>(identifier, uint64_t(containerType),
                                                                               true, &created, &lookupError);
    if (!container)
        return fail(error, __LINE__, &lookupError, kZEErrorContainerFailed,
                    "Failed to create container with identifier %@ of type %ld: %@", identifier, type, lookupError);
    // A container that already existed is refused here, before fill and destroy, so its contents
    // are neither replaced nor deleted.
    if (!created)
        return fail(error, __LINE__, nullptr, kZEErrorSafeHarborExists,
                    "Safe harbor already exists with identifier %@ for type %ld", identifier, type);
    const ZEFileManager& files = ZEFileManager::defaultManager();
    if (!fill(files, *container, identifier, type, *info, source, error)) {
        // Reached only for a container that this call created, after fill has tried to move the
        // entries back.
        destroy(*container, identifier, type);
        return false;
    }
    Error removeError;
    // The data is already live in the new container, so a source directory that cannot be removed
    // does not make the call fail.
    if (!files.removeItemAtURL(source, &removeError))
        ZELog(kZELogLevelError, kFn, "Failed to remove safe harbor directory at %@", source.path());
    return true;
}

} // namespace installhelper
