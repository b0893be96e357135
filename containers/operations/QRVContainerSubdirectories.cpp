/*
 * Maps a container class to the ordered list of subdirectories that a new container of that class
 * starts with. A fixed table is searched row by row and the matching list is returned as a copy,
 * so callers cannot alter the table. An empty list differs from no list: the first means there is
 * nothing to make, the second that the class is unknown.
 */
#include "containers/operations/QRVContainerSubdirectories.h"

#include "containers/front/QRVError.h"

namespace crated {

namespace {

struct ClassSubdirectories {
    QRVContainerContentClass containerClass;
    // Parents stand before their children, as in "Library" and then "Library/Caches", because
    // callers create them in this order.
    std::vector<std::string> names;
};

// A data container holds the app user-data items (Documents, Library, tmp, Tillkit); groups
// hold a library only; bundles hold what the installer puts there.
const std::vector<ClassSubdirectories>& table() {
    // Built on the first call and never freed, so it stays usable while the process shuts down.
    static const auto* rows = new std::vector<ClassSubdirectories>{
        {kQRVContainerClassBundleApplication, {}},
        {kQRVContainerClassDataApplication,
         {"Documents", "Library", "Library/Caches", "Library/Preferences", "tmp", "Tillkit"}},
        {kQRVContainerClassBundleAddonKitPlugin, {}},
        {kQRVContainerClassDataAddonKitPlugin,
         {"Documents", "Library", "Library/Caches", "Library/Preferences", "tmp", "Tillkit"}},
        {kQRVContainerClassBundleVPNPlugin, {}},
        {kQRVContainerClassDataVPNPlugin,
         {"Documents", "Library", "Library/Caches", "Library/Preferences", "tmp", "Tillkit"}},
        {kQRVContainerClassAppGroup, {"Library", "Library/Caches", "Library/Preferences"}},
        {kQRVContainerClassBundleFramework, {}},
        {kQRVContainerClassDataTUBEService, {"Library", "Library/Caches", "tmp"}},
        {kQRVContainerClassDataInternalDaemon, {"Library", "Library/Caches", "tmp"}},
        {kQRVContainerClassDataTempDir, {"tmp"}},
        {kQRVContainerClassDataSystem, {"Library", "Library/Caches", "tmp"}},
        {kQRVContainerClassSystemGroup, {"Library", "Library/Caches", "Library/Preferences"}},
    };
    return *rows;
}

} // namespace

std::optional<std::vector<std::string>>
container_subdirectories_for_class(QRVContainerContentClass containerClass, uint64_t* errorCode) {
    for (const auto& row : table()) {
        if (row.containerClass == containerClass)
            return row.names;
    }
    // The code is optional: a caller that passes null learns of the failure from the empty result
    // alone.
    if (errorCode)
        *errorCode = kQRVErrorInvalidArguments;
    return std::nullopt;
}

} // namespace crated
