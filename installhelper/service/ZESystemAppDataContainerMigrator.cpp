/*
 * Walks the old container directory and moves the user data of each built-in app into that app's
 * data container. For each entry _migrateContainer finds the app item, reads the bundle identifier
 * from an extended attribute, resolves it to a bundle through the configuration's maps and has the
 * configured items moved one by one. Only a container whose app item is a symbolic link counts as
 * a built-in app's; the others are left alone. A failure in one container is logged and the walk
 * goes on, so the whole run fails only when the old directory exists but cannot be listed.
 */
#include "installhelper/service/ZESystemAppDataContainerMigrator.h"

#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/codesigning/ZECodeSigningInfo.h"
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/containers/ZEContainerProtectionManager.h"
#include "installhelper/containers/ZEDataContainer.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace installhelper {

using platform::Error;

static constexpr const char* kBundleIDAttribute = "user.com.velbin.stowd.container_bundle_id";
// Size of the read buffer, with the value's last byte included, so identifiers of up to 1023 bytes
// fit. lgetxattr fails with ERANGE for a longer value.
static constexpr size_t kBundleIDAttributeLimit = 1024;

// Domain and code must both match, since the same number can mean something else in another error
// domain.
static bool isPOSIX(const Error& error, int code) {
    return error.domain() == platform::kPOSIXErrorDomain && error.code() == code;
}

static std::string extensionOf(const std::string& name) {
    // "Foo.app" gives "app" and "a.b.vpnplugin" gives "vpnplugin". A name without a dot, or whose
    // only dot comes first, such as ".app", gives an empty string, so a hidden file of that name
    // is not taken for an app.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Logs nothing itself: callers pass an error that _CreateAndLogError has logged, or one handed up
// from a lower call.
static bool fail(Error* error, Error made) {
    platform::setError(error, std::move(made));
    return false;
}

bool ZESystemAppDataContainerMigrator::performMigrationWithError(Error* error) {
    static constexpr const char* kFn = "-[ZESystemAppDataContainerMigrator performMigrationWithError:]";
    ZELog(kZELogLevelNotice, kFn, "Migrating system app data containers");
    // The result is held back so that the closing message is logged after a failure as well.
    const bool migrated = _migrateAppsWithError(error);
    ZELog(kZELogLevelNotice, kFn, "Migration complete");
    return migrated;
}

bool ZESystemAppDataContainerMigrator::_migrateAppsWithError(Error* error) {
    static constexpr const char* kFn = "-[ZESystemAppDataContainerMigrator _migrateAppsWithError:]";
    const FileURL old = configuration_.oldContainerPath();
    Error listError;
    auto containers = files_.urlsForItemsInDirectoryAtURL(old, true, &listError);
    if (!containers) {
        // No old directory means there is nothing to migrate, which counts as success. Other
        // listing errors are wrapped and returned.
        if (isPOSIX(listError, ENOENT))
            return true;
        return fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric,
                                              &listError, nullptr, "Failed to enumerate %@", old.path()));
    }
    for (const FileURL& container : *containers) {
        // Each container has its own error, which is logged and then dropped, so one failing
        // container neither stops the rest nor reaches the caller.
        Error containerError;
        if (!_migrateContainer(container, &containerError))
            ZELog(kZELogLevelError, kFn, "Failed to migrate %@ : %@", container.path(), containerError);
    }
    return true;
}

// The first ".app" item, unless a ".vpnplugin" comes first; null when there is none.
static FileURL appItemOf(const std::vector<FileURL>& items, const FileURL& container, const char* fn) {
    // Listing order decides: with "A.vpnplugin" before "B.app" the result is null, the other way
    // round it is "B.app". Items with other extensions are passed over.
    for (const FileURL& item : items) {
        const std::string extension = extensionOf(item.lastPathComponent());
        if (extension == "app")
            return item;
        if (extension == "vpnplugin") {
            ZELog(kZELogLevelNotice, fn, "Skipping VPN plugin container %@", container.path());
            return {};
        }
    }
    ZELog(kZELogLevelError, fn, "Didn't find any app in %@", container.path());
    return {};
}

// True also covers containers that were skipped or deleted; false means that the listing or the
// data migration failed. The order of the checks matters: the symbolic-link test has to come
// before the identifier lookup, because a failed lookup deletes the container.
bool ZESystemAppDataContainerMigrator::_migrateContainer(const FileURL& container, Error* error) {
    static constexpr const char* kFn = "-[ZESystemAppDataContainerMigrator _migrateContainer:withError:]";
    Error listError;
    auto items = files_.urlsForItemsInDirectoryAtURL(container, false, &listError);
    if (!items) {
        // A plain file among the containers shows up as ENOTDIR from the listing and is no error.
        if (isPOSIX(listError, ENOTDIR)) {
            ZELog(kZELogLevelNotice, kFn, "Ignoring non-directory at %@", container.path());
            return true;
        }
        return fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric,
                                              &listError, nullptr, "Failed to enumerate %@",
                                              container.path()));
    }
    const FileURL app = appItemOf(*items, container, kFn);
    if (!app)
        return true;
    struct stat st {};
    // lstat looks at the item itself. stat would follow the link and report the type of its
    // target, and the test below could not tell the two kinds of app apart.
    if (::lstat(app.path().c_str(), &st) != 0) {
        ZELog(kZELogLevelError, kFn, "Failed to lstat %s : %s", app.path(), std::strerror(errno));
        return true;
    }
    // An app item that is no link ends the work here, which keeps such a container out of reach of
    // the deletion below.
    if (!S_ISLNK(st.st_mode)) {
        ZELog(kZELogLevelNotice, kFn, "Skipping non-system-app container %@", app.path());
        return true;
    }
    const auto identifier = _containerBundleIdentifierForOldContainer(container);
    // Tells two null results apart: no map entry at all, where the container is deleted, and an
    // entry whose bundle could not be loaded, where it is kept.
    bool unresolvable = false;
    auto bundle = identifier ? builtInBundle(*identifier, &unresolvable) : nullptr;
    // Without an identifier or a map entry there is no app to receive the data, so the container
    // goes with its contents. A failed removal is only logged.
    if (!identifier || unresolvable) {
        ZELog(kZELogLevelNotice, kFn,
              "Failed to locate system/internal app with bundle id %@ at %@; deleting container",
              identifier ? platform::Value(*identifier) : platform::Value(), app.path());
        Error removeError;
        if (!files_.removeItemAtURL(container, &removeError))
            ZELog(kZELogLevelError, kFn,
                  "Failed to remove container for unresolvable system/internal app at %@ : %@",
                  container.path(), removeError);
        return true;
    }
    // The app is known but its bundle could not be loaded, which builtInBundle has logged. The
    // container stays where it is.
    if (!bundle)
        return true;
    ZELog(kZELogLevelNotice, kFn, "Migrating app data for %@ in %@", *identifier, container.path());
    // On failure the app link and the attribute are still in place, so a later run can recognise
    // the container and take up the items left in it.
    if (!_migrateBundleDataInContainer(container, *bundle, error))
        return false;
    ::unlink(app.path().c_str());
    // Must follow the removal of the app link, because the container is deleted only when its
    // listing is empty.
    removeLeftContainer(container);
    return true;
}

// The built-in app of the identifier from the system, then the internal map. None with
// unresolvable when neither has it; none alone when its bundle cannot be read (logged).
std::shared_ptr<ZEExecutableBundle>
ZESystemAppDataContainerMigrator::builtInBundle(const std::string& identifier, bool* unresolvable) {
    static constexpr const char* kFn = "-[ZESystemAppDataContainerMigrator _migrateContainer:withError:]";
    const platform::Dictionary* entry = nullptr;
    // entry points into the map that holds the identifier, so both maps are kept in locals that
    // live as long as it is used.
    auto system = configuration_.systemAppBundleIDToInfoMap();
    if (system)
        entry = platform::get<platform::Dictionary>(*system, identifier);
    // The internal map is asked for only when the system map has no entry, so the system entry
    // wins when both know the identifier.
    auto internal = entry ? std::nullopt : configuration_.internalAppBundleIDToInfoMap();
    if (!entry && internal)
        entry = platform::get<platform::Dictionary>(*internal, identifier);
    // The only place that sets the flag. It is not cleared elsewhere in this method, so the caller
    // has to start with false.
    if (!entry) {
        *unresolvable = true;
        return nullptr;
    }
    const std::string* url = platform::get<std::string>(*entry, kZEBundleURLKey);
    // The flag stays false here, so an incomplete entry does not lead to the deletion of the
    // container.
    if (!url) {
        ZELog(kZELogLevelError, kFn, "Found app info map entry for %@ but it didn't have a bundle URL",
              identifier);
        return nullptr;
    }
    Error bundleError;
    auto bundle = ZEBundle::bundleForURL<ZEExecutableBundle>(FileURL::fileURLWithPath(*url, true),
                                                             &bundleError);
    if (!bundle)
        ZELog(kZELogLevelError, kFn, "Failed to create bundle for %@ : %@", *url, bundleError);
    return bundle;
}

// Failures are only logged, because the app's data has already been moved by the time this runs.
void ZESystemAppDataContainerMigrator::removeLeftContainer(const FileURL& container) {
    static constexpr const char* kFn = "-[ZESystemAppDataContainerMigrator _migrateContainer:withError:]";
    Error listError;
    auto left = files_.urlsForItemsInDirectoryAtURL(container, false, &listError);
    if (!left) {
        ZELog(kZELogLevelError, kFn, "Failed to enumerate container %@ : %@", container.path(), listError);
        return;
    }
    // Items whose names are not in appUserDataItemNames are still here. They keep the container
    // from being deleted, and their paths are gathered into one log message.
    if (!left->empty()) {
        platform::Array paths;
        for (const FileURL& item : *left)
            paths.emplace_back(item.path());
        ZELog(kZELogLevelError, kFn, "Found missed items: %@", platform::Value(std::move(paths)));
        return;
    }
    ZELog(kZELogLevelNotice, kFn, "Migration complete for %@ in %@; removing old container",
          container.lastPathComponent(), container.path());
    Error removeError;
    if (!files_.removeItemAtURL(container, &removeError))
        ZELog(kZELogLevelError, kFn, "Failed to remove migrated container %@ : %@", container.path(),
              removeError);
}

// Well-formed UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
static bool isValidUTF8(const unsigned char* bytes, size_t length) {
    // The smallest code point that needs 0, 1, 2 or 3 further bytes. A lower value is an overlong
    // form: C0 80 decodes to 0, which is below 0x80, and is refused.
    static constexpr std::array<uint32_t, 4> kLeast{0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < length;) {
        const unsigned char lead = bytes[i];
        size_t extra = 0;
        // Leads F5 to FF fail the first three tests and, like the stray continuation bytes 80 to
        // BF, end at the last one, which refuses them.
        if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1;
        else if (lead >= 0x80)
            return false;
        // The sequence needs extra + 1 bytes. With one byte left and extra at 1 it is cut short,
        // and the loop below would read past the end. The subtraction cannot wrap, because i is
        // below length.
        if (length - i <= extra)
            return false;
        // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further
        // bytes. E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
        uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3Fu);
        }
        // Catches what the lead byte alone does not show: ED A0 80 gives the surrogate 0xD800, and
        // F4 90 80 80 gives 0x110000, past the last code point.
        if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::optional<std::string> ZESystemAppDataContainerMigrator::identifierFromAttribute(const char* bytes,
                                                                                     size_t length) {
    // Keeps length - 1 from wrapping around to a huge size.
    if (length < 1)
        return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    // The last byte is dropped whatever its value and is not part of the check. Six bytes holding
    // "com.a" and a terminator give "com.a"; a single byte gives an empty string, not none.
    if (!isValidUTF8(data, length - 1))
        return std::nullopt;
    return std::string(bytes, length - 1);
}

std::optional<std::string>
ZESystemAppDataContainerMigrator::_containerBundleIdentifierForOldContainer(const FileURL& container) const {
    static constexpr const char* kFn =
        "-[ZESystemAppDataContainerMigrator _containerBundleIdentifierForOldContainer:]";
    std::array<char, kBundleIDAttributeLimit> buffer{};
    // Does not follow a symbolic link at the container's path, so the attribute is read from the
    // directory entry itself.
    const ssize_t length = ::lgetxattr(container.path().c_str(), kBundleIDAttribute, buffer.data(),
                                       buffer.size());
    // Covers the -1 of a failure and an empty value, which has no terminator to drop.
    if (length < 1) {
        ZELog(kZELogLevelError, kFn, "getxattr for %s on %@ returned %ld : %s", kBundleIDAttribute,
              container.path(), long(length), std::strerror(errno));
        return std::nullopt;
    }
    auto identifier = identifierFromAttribute(buffer.data(), size_t(length));
    if (!identifier)
        ZELog(kZELogLevelError, kFn, "Ignoring bundle id attribute on %@ that is not UTF-8",
              container.path());
    return identifier;
}

// Stops at the first item that fails. Items moved before it stay in the data container, and a
// repeated call passes over them because their source is gone.
bool ZESystemAppDataContainerMigrator::_migrateBundleDataInContainer(const FileURL& container,
                                                                     ZEExecutableBundle& bundle,
                                                                     Error* error) {
    static constexpr const char* kFn =
        "-[ZESystemAppDataContainerMigrator _migrateBundleDataInContainer:forBundle:error:]";
    // The record cached with the container manager answers first, as for every caller.
    Error signingError;
    // Checked before the data container is asked for, so a bundle that fails validation gets no
    // new container and its old data stays in place.
    if (!bundle.codeSigningInfoByValidatingResources(false, false, false, false, &signingError)) {
        ZELog(kZELogLevelError, kFn, "Skipping bundle %@ because we failed to validate its code signature",
              bundle.bundleURL().path());
        return fail(error, signingError);
    }
    bool created = false;
    Error dataError;
    auto data = bundle.dataContainerCreatingIfNeeded(true, true, &created, &dataError);
    if (!data)
        return fail(error, dataError);
    const FileURL to = data->containerURL();
    if (!to)
        return fail(error, _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorGeneric,
                                              nullptr, nullptr, "Failed to get URL for container %@",
                                              data->description()));
    for (const std::string& name : configuration_.appUserDataItemNames()) {
        if (!_migrateBundleDataItem(name, container, to, error))
            return false;
    }
    // Only a container created by this call gets its protection set, and only once the items are
    // inside.
    if (created)
        ZEContainerProtectionManager::defaultManager().setDataProtectionOnDataContainer(data, bundle, false);
    return true;
}

bool ZESystemAppDataContainerMigrator::_migrateBundleDataItem(const std::string& name, const FileURL& from,
                                                              const FileURL& to, Error* error) {
    static constexpr const char* kFn =
        "-[ZESystemAppDataContainerMigrator _migrateBundleDataItem:fromContainer:toContainer:error:]";
    const FileURL source = from.URLByAppendingPathComponent(name);
    if (files_.itemDoesNotExistAtURL(source))
        return true;
    const FileURL destination = to.URLByAppendingPathComponent(name);
    // Lies beside the destination, so the last step is a rename within one directory, which cannot
    // fail for crossing file systems. "Library" comes in as ".Library.migrating".
    const FileURL incoming = to.URLByAppendingPathComponent("." + name + ".migrating");
    // Left when a replaced item could not be removed: the data container's item of before.
    files_.removeItemAtURL(incoming, nullptr);
    if (!files_.moveItemAtURL(source, incoming, error))
        return false;
    // RENAME_EXCHANGE needs both paths to exist, so a plain rename serves when there is no
    // destination yet. The exchange is a single step: the destination's name is never absent, and
    // the replaced item ends up under the temporary name.
    const bool swapped = files_.itemDoesNotExistAtURL(destination)
                             ? ::rename(incoming.path().c_str(), destination.path().c_str()) == 0
                             : ::renameat2(AT_FDCWD, incoming.path().c_str(), AT_FDCWD,
                                           destination.path().c_str(), RENAME_EXCHANGE) == 0;
    if (!swapped) {
        // Saved at once, because the move back and the logging can change errno before the error
        // is built.
        const int errnum = errno;
        Error back;
        // Returns the item to the old container, where a later run looks for it.
        if (!files_.moveItemAtURL(incoming, source, &back))
            ZELog(kZELogLevelError, kFn, "Failed to move %@ back to %@ : %@", incoming.path(),
                  source.path(), back);
        return fail(error, _CreateAndLogError(kFn, __LINE__, platform::kPOSIXErrorDomain, errnum, nullptr,
                                              nullptr, "Failed to swap %@ into %@ : %s", source.path(),
                                              destination.path(), std::strerror(errnum)));
    }
    // After a plain rename nothing is left under the temporary name. After an exchange it holds
    // the replaced item, which is removed next.
    if (files_.itemDoesNotExistAtURL(incoming))
        return true;
    Error removeError;
    // The new item is already in place, so a leftover is only logged and the item still counts as
    // migrated.
    if (!files_.removeItemAtURL(incoming, &removeError))
        ZELog(kZELogLevelError, kFn, "Failed to remove replaced %@ : %@", incoming.path(), removeError);
    return true;
}

} // namespace installhelper
