#include "containers/codesigning/QRVCodeSigningMapping.h"

// The moves of code-signing information from the stores that came before the database: the
// legacy mapping file, the legacy entitlements file, and container metadata. Each is a no-op
// until those migrations land; nothing is lost meanwhile, as each one removes its source only
// after moving it.
namespace crated {

void QRVCodeSigningMapping::_migrateFromMappingFileToDBIfNecessary() {}

void QRVCodeSigningMapping::_onQueue_migrateAppGroupIdsFromDataContainersToFile() {}

void QRVCodeSigningMapping::_onQueue_migrateDataFromLegacyEntitlementsFileToCodeSigningFile() {}

void QRVCodeSigningMapping::_onQueue_migrateCachedCodeSigningInfoFromBundleContainersToMapping() {}

} // namespace crated
