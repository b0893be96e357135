#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"
#include "shared/installutilities/WareferryAdditions.h"
#include "shared/installutilities/ZEValueHelpers.h"

#include <functional>
#include <memory>
#include <optional>

// The conduit's log, its directories in the mobile user's home, and small helpers every
// part of it uses.
namespace appinstall {

// Opens the process's log handle and sends it to "Library/Logs/Wareferry/Wareferry.log".
void FRYSetUpLogging();
// The log directory, made when missing (a failure is logged, the URL still returned).
platform::fs::FileURL FRYCopyLogDirectory();

// Where transfers are staged; not made.
platform::fs::FileURL FRYStagingDirectoryURL();
// The staging root after making it, or null with the failure.
platform::fs::FileURL FRYCopyStagingDirectory(platform::Error* error);
// The staging root opened (made when missing) as a folder of this process's own, reached
// without following the mobile user's links; -1 with the failure.
int FRYOpenStagingDirectory(platform::Error* error);
// A new folder (mode 0700) in the folder open as parentFd, named prefix and six random
// characters; its name, or empty with a POSIX error.
std::string FRYMakeRandomDirAt(int parentFd, const std::string& prefix, platform::Error* error);
// Removes a folder of the staging root with everything in it, or the root itself when name is
// empty, never following a link on the way; 0, or an error number (ENOENT when none is there).
int FRYRemoveStagedItem(const std::string& name);
// The conduit's own data; not made.
platform::fs::FileURL FRYDataDirectoryURL();
// A new directory (mode 0700) named after the template, whose last component ends in
// "XXXXXX"; null with a POSIX error when it cannot be made.
platform::fs::FileURL FRYRandomDirWithTemplateURL(const platform::fs::FileURL& templateURL,
                                                  platform::Error* error);

// Runs `block` on `queue` later, holding a service transaction until it has run.
void FRYRunTransactionalTask(const std::shared_ptr<platform::dispatch::Queue>& queue,
                             std::function<void()> block);

inline char FRYYesNoChar(bool value) { return value ? 'Y' : 'N'; }

// False for no dictionary; else whether every key and value is of the class given for it.
bool FRYDictionaryContainsOnlyClasses(const platform::Dictionary* dictionary,
                                      std::optional<shared::ZEClass> keyClass,
                                      std::optional<shared::ZEClass> valueClass);

// Whether this is an internal build; asked once per process.
bool FRYIsInternalBuild();

} // namespace appinstall
