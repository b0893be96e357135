#pragma once

#include "platform/foundation/Result.h"

#include <string>

// The consent prompt's texts: the framework bundle's "Localizable" table, and the
// "Localizable-Q41" table that holds the face-unlock title. Installed by the restore.
namespace grantd {

platform::Status PRVInstallStringsBundle(const std::string& hostRoot);

} // namespace grantd
