/*
 * Takes an app from a path the caller names to a recorded, live install, and takes installed apps
 * away again. An install passes through option and item checks, staging by a separate service,
 * validation, a temporary bundle container, signing records, data containers and finally the
 * registry record. One Install object is handed from step to step and notes what has been made so
 * far, which is what rollBack reads to undo a failure. A first install makes its bundle live
 * before recording it, while an update records first and promotes second. Work on the registry is
 * done in blocks run with sync on its queue, which carry their results out through captured
 * locals.
 */
#include "workspace/WSInstaller.h"

#include "installhelper/bundles/ZEBundleMetadata.h"
#include "installhelper/files/ZEFileManager.h"
#include "installhelper/service/BundlewrightProtocol.h"
#include "installhelper/utilities/ZEErrors.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Date.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Proxy.h"
#include "platform/workspace/RNKeys.h"
#include "workspace/WSDataProtection.h"
#include "workspace/WSInstallIntent.h"
#include "workspace/WSLog.h"
#include "workspace/WSRecord.h"
#include "workspace/WSRegistry.h"
#include "workspace/WSValidation.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace workspaced {

using platform::Array;
using platform::Dictionary;
using platform::Error;
using platform::Value;
namespace fs = std::filesystem;
namespace ws = platform::workspace;
namespace rec = platform::workspace::record;
using BW = installhelper::BundlewrightProtocol;

namespace {

// Errors built by failure() carry this name whichever helper raised them, so the line number
// passed along is what tells one place from another.
constexpr const char* kFn =
    "-[RNApplicationWorkspace installApplication:withOptions:error:usingBlock:]";
constexpr const char* kUninstallFn = "-[RNApplicationWorkspace uninstallApplication:withOptions:]";
constexpr const char* kMetadataName = "BundleMetadata.plist";
constexpr uint32_t kCustomerInstallType = 2;

// These values are sent to the caller unchanged as the percent complete, so they must keep rising
// in the order the steps run. A placeholder install goes from 10 straight to 100, because it has
// no validation, signing or container steps.
enum Step : int64_t {
    kStaged = 10,
    kValidated = 30,
    kBundleLive = 50,
    kSigned = 70,
    kContainers = 90,
    kDone = 100
};

// The description is passed as an argument to a fixed "%@" format and not as the format itself, so
// a percent sign in a path or identifier is plain text. The legacy name travels in the details
// dictionary, beside the numeric code.
Error failure(int line, int64_t code, const char* legacy, const std::string& description,
              const Error* underlying = nullptr) {
    const Dictionary details = installhelper::ZELegacyDetails(legacy);
    return _CreateAndLogError(kFn, line, ZEInstallerErrorDomain, code, underlying, &details, "%@",
                              description);
}

// The error code is the same for each container failure, so the manager's own number survives only
// in the text. The words given must therefore start a sentence: "Making the data container" with
// code 5 reads "Making the data container failed with container manager error 5".
Error containerFailure(int line, const char* what, uint64_t code) {
    return failure(line, installhelper::kZEErrorContainerFailed, "ContainerCreationFailed",
                   std::string(what) + " failed with container manager error " +
                       std::to_string(code));
}

// The option keys the call reads, with the type each must have.
struct OptionRow {
    const char* key;
    // A pointer to the type test of Value, which lets one loop check each row without a branch per
    // key.
    bool (Value::*is)() const;
};
// A key that is not listed here passes unchecked. An option that starts being read by this code
// needs a row, or a value of the wrong type gets past checkOptions without an error.
const OptionRow kOptionRows[] = {
    {ws::RNPackageTypeKey, &Value::isString},
    {ws::RNInstallTypeKey, &Value::isInteger},
    {ws::kBQBundleIdentifierKey, &Value::isString},
    {ws::kRNAllowInstallLocalProvisionedKey, &Value::isBool},
    {ws::kRNIsUserInitiatedKey, &Value::isBool},
    {ws::kRNUninstallPlaceholdersOnlyKey, &Value::isBool},
    {ws::RNUninstallUserDataOnly, &Value::isBool},
    {ws::kRNStagedItemIdentityKey, &Value::isDictionary},
};

// Null options are accepted and leave the output as the caller made it, which for both callers is
// an empty dictionary. The output is filled only after each row has passed, so a refused request
// hands on no half-checked options.
bool checkOptions(const Value& options, Dictionary* out, Error* error) {
    if (options.isNull())
        return true;
    if (!options.isDictionary()) {
        platform::setError(error, failure(__LINE__, installhelper::kZEErrorGeneric,
                                          "InvalidOptions", "The options are not a dictionary"));
        return false;
    }
    for (const OptionRow& row : kOptionRows) {
        auto it = options.asDictionary().find(row.key);
        // An absent key is fine; only one that is present with the wrong type fails the call. The
        // member pointer picks the test from the row, so a string under a key whose row names
        // isBool is refused here.
        if (it != options.asDictionary().end() && !(it->second.*row.is)()) {
            platform::setError(error,
                               failure(__LINE__, installhelper::kZEErrorGeneric, "InvalidOptions",
                                       std::string("Invalid value for option ") + row.key));
            return false;
        }
    }
    *out = options.asDictionary();
    return true;
}

// The caller may only have its own item staged: one it owns, reached without a link.
bool checkItem(const std::optional<std::string>& item, uid_t caller, Error* error) {
    // A string may hold a zero byte, but the C calls below stop at it. An item of "/a", a zero
    // byte and "b" would be checked as "/a" while the whole string went on to staging, so such a
    // path is refused outright.
    if (!item || item->empty() || item->find('\0') != std::string::npos) {
        platform::setError(error, failure(__LINE__, installhelper::kZEErrorPackageInspectionFailed,
                                          "PackageInspectionFailed", "Input Path cannot be nil"));
        return false;
    }
    // Reached through no link at any step, so what is checked is what gets staged.
    char resolved[PATH_MAX];
    // realpath gives an absolute path without links, dot steps or doubled slashes, and the item
    // must already equal it. "/var/x/../y" resolves to "/var/y" and is refused, as are a relative
    // path, a trailing slash and a path that does not exist.
    const bool direct = ::realpath(item->c_str(), resolved) && *item == resolved;
    struct stat st {};
    // The order matters: the mode and owner are read only after lstat has filled the structure. A
    // caller with user id 0 may hand over an item of any owner; other callers must own it
    // themselves.
    if (!direct || ::lstat(item->c_str(), &st) != 0 || S_ISLNK(st.st_mode) ||
        (caller != 0 && st.st_uid != caller)) {
        platform::setError(error, failure(__LINE__, installhelper::kZEErrorPackageInspectionFailed,
                                          "PackageInspectionFailed",
                                          "Could not access item to be installed at " + *item));
        return false;
    }
    return true;
}

// What reaches the staging root is the folder the caller made, when it named one: the path it
// gave runs through folders another user may swap before the item is moved out of them.
bool checkStagedIdentity(const Dictionary& options, const std::string& staged, Error* error) {
    // The check is opt-in: without the identity option the staged item is accepted as it is. Once
    // the option is given, a missing or mistyped device or inode counts as a mismatch and not as a
    // reason to skip the check.
    const Dictionary* identity = platform::get<Dictionary>(options, ws::kRNStagedItemIdentityKey);
    if (!identity)
        return true;
    const auto device = platform::get<uint64_t>(*identity, ws::kRNStagedItemDeviceKey);
    const auto inode = platform::get<uint64_t>(*identity, ws::kRNStagedItemInodeKey);
    // Device and inode together name one folder on a running system, and a rename within a file
    // system keeps both. A copy gets a new inode, so an item that was copied instead of moved does
    // not match.
    struct stat st {};
    if (device && inode && ::lstat(staged.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        uint64_t(st.st_dev) == *device && uint64_t(st.st_ino) == *inode)
        return true;
    platform::setError(error, failure(__LINE__, installhelper::kZEErrorPackageInspectionFailed,
                                      "PackageInspectionFailed",
                                      "The item at " + staged + " is not the one handed over"));
    return false;
}

// Turns the service's asynchronous reply into a blocking call. Both handlers write to a promise on
// this stack frame, so the frame must stay until one has run, which the wait on the future
// ensures. The rule is one reply per call: with none the wait does not end, and a second set_value
// throws.
std::optional<std::string> stage(const std::string& item, Error* error) {
    auto connection = platform::tube::Connection::create(installhelper::kBundlewrightServiceName);
    connection->setEventHandler([](const platform::tube::Event&) {});
    connection->resume();
    std::promise<std::pair<std::optional<std::string>, std::optional<Error>>> done;
    platform::tube::Proxy<BW>(connection)
        .call<BW::StageItem>(
            std::optional<std::string>(item),
            [&done](std::optional<std::string> path, platform::tube::MaybeError e) {
                done.set_value({std::move(path), std::move(e)});
            },
            [&done](const Error& e) {
                done.set_value({std::nullopt, e});
            });
    auto [path, failed] = done.get_future().get();
    connection->cancel();
    // A path counts only when no error came with it; if the reply holds both, the error wins and
    // the path is dropped.
    if (path && !failed)
        return path;
    if (failed)
        platform::setError(error, *failed);
    return std::nullopt;
}

// Opening the directory with an error code makes a missing folder an empty list instead of an
// exception, so locateApp can try "Payload" without testing for it first. The directory test
// follows links, hence the separate link test. The extension must match in case, so "Foo.APP" is
// not counted.
std::vector<fs::path> appsIn(const fs::path& directory) {
    std::vector<fs::path> apps;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory, ec))
        if (entry.path().extension() == ".app" && entry.is_directory(ec) && !entry.is_symlink(ec))
            apps.push_back(entry.path());
    return apps;
}

// The one app of a staged item: the item itself, or the one at its top or under "Payload".
std::optional<fs::path> locateApp(const fs::path& staged, Error* error) {
    std::error_code ec;
    // symlink_status describes the link and not its target, so a staged link whose name ends in
    // ".app" is not taken for the app itself.
    if (staged.extension() == ".app" && fs::is_directory(fs::symlink_status(staged, ec)))
        return staged;
    std::vector<fs::path> apps = appsIn(staged);
    // "Payload" is looked at only when the top holds no app. One app at the top and another under
    // "Payload" therefore gives the top one, not the error for more than one.
    if (apps.empty())
        apps = appsIn(staged / "Payload");
    if (apps.size() == 1)
        return apps.front();
    platform::setError(error, failure(__LINE__, installhelper::kZEErrorPackageInspectionFailed,
                                      "PackageInspectionFailed",
                                      apps.empty() ? "No .app found in the item to install"
                                                   : "More than one .app in the item to install"));
    return std::nullopt;
}

// The placeholder attribute is the registry's to set, on its own placeholders only: any the
// item brought is removed before the installer's rules look at it.
void stripPlaceholderAttributes(const fs::path& app) {
    // The result of each removal is ignored, since a file without the attribute also reports an
    // error. The app folder needs its own call because the recursive walk visits only what lies
    // inside it. The call used works on a link itself, not on what it points to.
    const char* name = installhelper::kZEPlaceholderAttribute;
    ::lremovexattr(app.c_str(), name);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(app, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        ::lremovexattr(it->path().c_str(), name);
}

// Builds the last progress message of a failed install. An error without a legacy name in its user
// info, such as one that came from elsewhere, is reported as "InstallFailed", and the description
// key is left out when there is no text.
Dictionary errorProgress(const Error& error) {
    Dictionary progress{
        {ws::kRNErrorKey,
         platform::getOr<std::string>(error.userInfo(), installhelper::kZELegacyErrorStringKey,
                                      "InstallFailed")},
        {ws::kRNErrorDetailKey, int64_t(error.code())}};
    if (!error.localizedDescription().empty())
        progress[ws::kRNErrorDescriptionKey] = error.localizedDescription();
    return progress;
}

} // namespace

// The state of one install, living on the stack of install(). The flags and optional fields are
// set as each step succeeds or is attempted, and rollBack decides from them alone, so a new step
// with a lasting effect needs its own mark here.
struct WSInstaller::Install {
    Install(const WSRequest& r, std::string intentPath)
        : request(r), intent(std::move(intentPath)) {}

    // Held by reference, so the job must not outlive the request passed to install().
    const WSRequest& request;
    Dictionary options;
    std::string stagedDirectory; // the staging root's directory of this request
    std::string stagedItem;
    fs::path app;
    std::string id;
    // The new bundle container: temporary, then live.
    std::optional<WSContainer> bundleContainer;
    // Set once promotion has succeeded. Together with previousRecord it tells rollBack whether the
    // container now is the installed app of an update, which must stay.
    bool bundleLive = false;
    // The installed app an update replaces.
    std::optional<Dictionary> previousRecord;
    // True once the registry has taken the new record, which for an update means that the previous
    // record has been overwritten and must be put back on failure.
    bool recorded = false;
    // Only the data containers this install made: an update's existing ones are the wearer's.
    std::vector<std::pair<WSContainer, std::string>> madeContainers;
    bool signingSent = false;
    WSInstallIntent intent;

    void progress(int64_t percent) const {
        if (request.progress)
            request.progress(Dictionary{{ws::kRNPercentCompleteKey, percent}});
    }
};

bool WSInstaller::install(const WSRequest& request, const std::optional<std::string>& item,
                          const Value& options, Error* error) {
    // Errors are gathered in a local so that the closing progress message and the caller's error
    // describe the same failure.
    Install job(request, intentPath());
    Error failed;
    bool ok = checkOptions(options, &job.options, &failed) &&
              checkItem(item, request.caller.uid, &failed);
    if (ok) {
        auto staged = stage(*item, &failed);
        ok = bool(staged);
        if (staged) {
            wsLog().notice("Staged %{public}s as %{public}s", *item, *staged);
            job.stagedItem = *staged;
            // The parent folder is kept because the service gives each request its own: for
            // "/s/r1/Foo.app" it is "/s/r1". It is set before the identity check, so an item
            // refused there is cleaned up as well.
            job.stagedDirectory = fs::path(*staged).parent_path();
            ok = checkStagedIdentity(job.options, *staged, &failed) && installStaged(job, &failed);
        }
    }
    // Runs after success and failure alike. After a successful app install the app has already
    // been moved out, and this clears what surrounded it; when staging itself failed the path is
    // empty and there is nothing to remove.
    if (!job.stagedDirectory.empty()) {
        std::error_code ec;
        fs::remove_all(job.stagedDirectory, ec);
    }
    if (ok)
        return true;
    // Progress carries the error only because the call fails with it.
    if (request.progress)
        request.progress(errorProgress(failed));
    platform::setError(error, failed);
    return false;
}

// Only installApplication is followed by a rollback. The two earlier ways to fail, finding no
// single app and failing to record a placeholder, happen before any container has been made.
bool WSInstaller::installStaged(Install& job, Error* error) {
    job.progress(kStaged);
    auto app = locateApp(job.stagedItem, error);
    if (!app)
        return false;
    job.app = *app;
    const std::string* type = platform::get<std::string>(job.options, ws::RNPackageTypeKey);
    // Only the exact placeholder type takes this branch; with no type, or any other, the item is
    // installed as a full application.
    if (type && *type == ws::RNPackageTypePlaceholder)
        return installPlaceholder(job, error);
    if (installApplication(job, error))
        return true;
    rollBack(job);
    return false;
}

// A placeholder is only a record built from the item's Info.plist. It gets no bundle or data
// container and does not pass through WSValidateApplication, and install() deletes the staged item
// afterwards.
bool WSInstaller::installPlaceholder(Install& job, Error* error) {
    auto info = WSReadInfoPlist(job.app);
    const std::string* id =
        info ? platform::get<std::string>(*info, "BQBundleIdentifier") : nullptr;
    if (!id) {
        platform::setError(error,
                           failure(__LINE__, installhelper::kZEErrorMissingBundleIdentifier,
                                   "MissingBundleIdentifier",
                                   "Placeholder at " + job.app.string() + " has no identifier"));
        return false;
    }
    // The placeholder flag is the registry's own: nothing in the item sets it.
    Dictionary record = WSPlaceholderRecord(*id, *info);
    bool saved = false;
    registry_.queue()->sync([&] { saved = registry_.registerPlaceholder(*id, record); });
    if (!saved) {
        platform::setError(error, failure(__LINE__, installhelper::kZEErrorGeneric, "InstallFailed",
                                          "Could not record the placeholder"));
        return false;
    }
    job.progress(kDone);
    return true;
}

bool WSInstaller::installApplication(Install& job, Error* error) {
    stripPlaceholderAttributes(job.app);
    WSValidatedApp validated;
    if (!WSValidateApplication(platform::fs::FileURL::fileURLWithPath(job.app, true), &validated,
                               error))
        return false;
    // The identifier comes from the validated bundle and not from the options, and it becomes the
    // key for the containers, the intent and the record from here on.
    job.id = validated.app.bundle->identifier().value_or("");
    job.progress(kValidated);
    // The installed record is copied while on the registry's queue, so later changes to the store
    // do not touch the copy. Whether it was found is what makes this an update or a first install
    // in the steps that follow.
    registry_.queue()->sync([&] {
        if (const Dictionary* installed = registry_.store().application(job.id))
            job.previousRecord = *installed;
    });
    // Both fields must be filled before makeBundleContainer, which does the first save of the
    // intent; set later, they would be absent from that first saved copy.
    job.intent.identifier = job.id;
    job.intent.previousRecord = job.previousRecord;
    if (!makeBundleContainer(job, error))
        return false;
    job.progress(kBundleLive);

    // The app's validated bundles, for the signing records and the data containers.
    std::vector<WSValidatedBundle*> bundles{&validated.app};
    // The app stays at index 0 and the extensions follow: makeDataContainers picks the data class
    // by that index, and the results are split by position below. The pointers refer into the
    // validated app, so its list of extensions must not change while they are in use.
    for (auto& e : validated.extensions)
        bundles.push_back(&e);
    for (WSValidatedBundle* b : bundles) {
        Dictionary info =
            b->signingInfo ? b->signingInfo->dictionaryRepresentation() : Dictionary{};
        const uint64_t code =
            containers_.processCodeSigningInfo(b->bundle->identifier().value_or(""), info, {});
        // Set before the result is looked at, so that if the second of three bundles fails,
        // rollBack still invalidates what was recorded for the first.
        job.signingSent = true;
        if (code != WSContainerClient::kSuccess) {
            platform::setError(error, containerFailure(__LINE__, "Recording the signature", code));
            return false;
        }
    }
    WSInstallCrashPoint("signed");
    job.progress(kSigned);

    std::vector<WSBundleContainers> made;
    if (!makeDataContainers(job, bundles, made, error))
        return false;
    WSInstallCrashPoint("containers");
    job.progress(kContainers);

    // job.app still names the staged place; only its last part is used here, since the app was
    // moved into the container. The path is that of the temporary container, so both ways of going
    // live must relocate the record before they save it.
    const fs::path captured = fs::path(job.bundleContainer->path) / job.app.filename();
    // On success there is one entry per bundle in the same order, so there is at least the app's
    // own. An app with two extensions gives three entries: the first for the app, the other two
    // for the extensions.
    std::vector<WSBundleContainers> extensionContainers(made.begin() + 1, made.end());
    Dictionary record = WSApplicationRecord(validated, captured, *job.bundleContainer, made.front(),
                                            extensionContainers);
    if (!job.request.systemAppID.empty() && job.request.systemAppID == job.id)
        WSMarkRemovableSystemApp(record);
    // The two branches order their steps differently. With nothing installed yet, the bundle can
    // go live before a record exists; with an app in place, the record has to move to the new
    // bundle before the old one goes.
    if (!(job.previousRecord ? replaceInstalledApp(job, record, error)
                             : makeAppLive(job, record, error)))
        return false;
    // Removed only once record and live bundle agree. Up to this point the intent on disk still
    // describes the work in progress.
    job.intent.remove();
    job.progress(kDone);
    return true;
}

// A temporary bundle container holding the app and its metadata, named in the intent first.
bool WSInstaller::makeBundleContainer(Install& job, Error* error) {
    uint64_t code = 0;
    job.bundleContainer = containers_.create(job.id, WSContainerClient::kBundleApplication,
                                             WSContainerClient::kInstallerUser, true, &code);
    if (!job.bundleContainer) {
        platform::setError(error, containerFailure(__LINE__, "Making the bundle container", code));
        return false;
    }
    // The container can be named only once it exists, but it is saved before the app is moved in.
    // A failed save ends the install here, since going on would leave the move without an entry on
    // disk; rollBack then deletes the container.
    job.intent.bundle = job.bundleContainer;
    if (!job.intent.save()) {
        platform::setError(error, failure(__LINE__, installhelper::kZEErrorGeneric, "InstallFailed",
                                          "Could not write the install intent"));
        return false;
    }
    WSInstallCrashPoint("bundle");
    const fs::path captured = fs::path(job.bundleContainer->path) / job.app.filename();
    std::error_code ec;
    // A rename moves the app whole and without copying, but works only inside one file system;
    // across two it fails and is reported as a failed move. From here on the staged folder no
    // longer holds the app, so a rollback that deletes the container deletes the app with it.
    fs::rename(job.app, captured, ec);
    if (ec) {
        platform::setError(error,
                           failure(__LINE__, installhelper::kZEErrorApplicationMoveFailed,
                                   "ApplicationMoveFailed",
                                   "Could not move " + job.app.string() + " into its container"));
        return false;
    }
    // The metadata goes beside the app and not inside it, so the contents that were validated stay
    // unchanged. For a container at "/c/N" the result is "/c/N/Foo.app" and
    // "/c/N/BundleMetadata.plist".
    installhelper::ZEBundleMetadata metadata;
    metadata.installDate = platform::Date::fromSystemClock(platform::Clock::wallNow());
    metadata.installType = kCustomerInstallType;
    Error metadataError;
    if (!metadata.serializeToURL(
            platform::fs::FileURL::fileURLWithPath(job.bundleContainer->path + "/" + kMetadataName),
            &metadataError)) {
        platform::setError(error, failure(__LINE__, installhelper::kZEErrorStoreDataCaptureFailed,
                                          "StoreDataCaptureFailed",
                                          "Could not write the bundle metadata", &metadataError));
        return false;
    }
    return true;
}

// Each bundle's data container (an update finds its existing ones), its class and its groups.
bool WSInstaller::makeDataContainers(Install& job, const std::vector<WSValidatedBundle*>& bundles,
                                     std::vector<WSBundleContainers>& made, Error* error) {
    for (size_t i = 0; i < bundles.size(); ++i) {
        const bool isApp = i == 0;
        const std::string bid = bundles[i]->bundle->identifier().value_or("");
        const uint64_t dataClass =
            isApp ? WSContainerClient::kDataApplication : WSContainerClient::kDataPlugin;
        uint64_t code = 0;
        WSBundleContainers c;
        // One call serves both cases: it returns a new container or the one an earlier install
        // left, and the existed flag says which.
        c.data = containers_.create(bid, dataClass, WSContainerClient::kMobileUser, false, &code);
        if (!c.data) {
            platform::setError(error,
                               containerFailure(__LINE__, "Making the data container", code));
            return false;
        }
        // Only new containers are noted, and the intent is saved again after each one. When an
        // update of an app with one old and one new extension fails, only the new extension's
        // container is on the list to delete, and the existing data is kept.
        if (!c.data->existed) {
            job.madeContainers.emplace_back(*c.data, bid);
            job.intent.madeData = job.madeContainers;
            job.intent.save();
        }
        // The conditional yields a temporary, which the const reference keeps alive for the rest
        // of the loop body, so taking the address below is valid. A bundle without signing
        // information passes a null pointer.
        const auto& ent =
            bundles[i]->signingInfo ? bundles[i]->signingInfo->entitlements() : std::nullopt;
        const int64_t protection = WSDataProtectionClassForEntitlements(ent ? &*ent : nullptr);
        code = containers_.setDataProtection(bid, dataClass, protection,
                                             WSIsUserBundleType(bundles[i]->bundle->bundleType()));
        // Unlike the other steps, this one only logs its failure, and the install goes on with the
        // container as it is.
        if (code != WSContainerClient::kSuccess)
            wsLog().error("Failed to set data protection on container %{public}s to %lld: %llu",
                          c.data->path, (long long)protection, (unsigned long long)code);
        auto groups = containers_.groupContainers(bid, &code);
        if (!groups) {
            platform::setError(error,
                               containerFailure(__LINE__, "Making the group containers", code));
            return false;
        }
        c.groups = *groups;
        made.push_back(std::move(c));
    }
    return true;
}

// Both registry calls store the record; the flag decides whether observers are told in the same
// step. An update passes false and announces later, once the bundle is in the place the record
// names.
bool WSInstaller::saveRecord(Install& job, const Dictionary& record, bool announce, Error* error) {
    bool saved = false;
    registry_.queue()->sync([&] {
        saved = announce ? registry_.registerApplication(job.id, record)
                         : registry_.saveApplication(job.id, record);
    });
    if (!saved) {
        platform::setError(error, failure(__LINE__, installhelper::kZEErrorGeneric, "InstallFailed",
                                          "Could not record the app"));
        return false;
    }
    job.recorded = true;
    return true;
}

// A first install: the bundle is made live, then recorded; undoing it removes both.
bool WSInstaller::makeAppLive(Install& job, Dictionary& record, Error* error) {
    // No container is passed as the one to replace, since this path is taken only when the
    // registry had no record of the app.
    uint64_t code = containers_.promote(*job.bundleContainer, job.id, std::nullopt);
    if (code != WSContainerClient::kSuccess) {
        platform::setError(
            error, failure(__LINE__, installhelper::kZEErrorContainerNotMadeLive,
                           "ContainerCreationFailed",
                           "Could not make the bundle container live: " + std::to_string(code)));
        return false;
    }
    job.bundleLive = true;
    WSInstallCrashPoint("promoted");
    // Made live, the container has moved: its new place is where the app now is.
    auto live = containers_.lookup(job.id, WSContainerClient::kBundleApplication,
                                   WSContainerClient::kInstallerUser, &code);
    if (!live) {
        platform::setError(error,
                           containerFailure(__LINE__, "Finding the live bundle container", code));
        return false;
    }
    // The record was built with paths inside the temporary container. They are moved from the old
    // path to the new one before saving, so a record with the temporary place is not stored or
    // announced.
    WSRelocateRecord(record, job.bundleContainer->path, live->path);
    // From here the job holds the live container, so a failed save makes rollBack delete the
    // bundle where it now is. Saving is the last step that can fail, which is why rollBack has no
    // first-install record to remove.
    job.bundleContainer = live;
    if (!saveRecord(job, record, true, error))
        return false;
    WSInstallCrashPoint("recorded");
    return true;
}

// An update: the new paths are recorded before the old bundle goes, so at every point the
// record names a whole app (the start-up replay finishes a replace the record already names).
bool WSInstaller::replaceInstalledApp(Install& job, Dictionary& record, Error* error) {
    uint64_t code = 0;
    auto old = containers_.lookup(job.id, WSContainerClient::kBundleApplication,
                                  WSContainerClient::kInstallerUser, &code);
    // If the lookup returns the container this install has just made, there is no older one to
    // replace; passing it on would name the same container as both new and old.
    if (old && old->uuid == job.bundleContainer->uuid)
        old.reset();
    // A live container keeps its name and goes beside the one it replaces.
    const std::string temporary = job.bundleContainer->path;
    // With the old bundle at "/b/OLD" and the new one at "/t/NEW", the predicted place is
    // "/b/NEW": the parent of the old and the name of the new. Without an old container the
    // present path is kept as the prediction.
    const std::string predicted =
        old ? (fs::path(old->path).parent_path() / fs::path(temporary).filename()).string()
            : temporary;
    // Saved without a word: observers would look for the bundle where it is not yet.
    WSRelocateRecord(record, temporary, predicted);
    if (!saveRecord(job, record, false, error))
        return false;
    WSInstallCrashPoint("recorded");
    // If this fails the record already names the new place, but recorded is set, so rollBack puts
    // the previous record back before it deletes the new container.
    code = containers_.promote(*job.bundleContainer, job.id, old);
    if (code != WSContainerClient::kSuccess) {
        platform::setError(
            error, failure(__LINE__, installhelper::kZEErrorContainerNotMadeLive,
                           "ContainerCreationFailed",
                           "Could not make the bundle container live: " + std::to_string(code)));
        return false;
    }
    job.bundleLive = true;
    WSInstallCrashPoint("promoted");
    auto live = containers_.lookup(job.id, WSContainerClient::kBundleApplication,
                                   WSContainerClient::kInstallerUser, &code);
    // The live path is compared with the prediction because the record was saved on the strength
    // of it. When they differ the record is corrected; a failure to save it is not returned, as
    // the new bundle is already live and the update stands.
    if (live && live->path != predicted) {
        wsLog().error(
            "The live bundle of %{public}s is at %{public}s, not %{public}s: recorded again",
            job.id, live->path, predicted);
        WSRelocateRecord(record, predicted, live->path);
        Error ignored;
        saveRecord(job, record, false, &ignored);
    }
    // Observers hear of the update only now, after promotion and any correction of the path, so
    // they can find the bundle where the record says.
    registry_.queue()->sync([&] { registry_.announceApplication(job.id); });
    return true;
}

// Only what this install made goes. An update whose record was saved gets the previous one
// back; the live bundle of an update is never removed.
void WSInstaller::rollBack(Install& job) {
    // The record is restored before any container is deleted. In the other order there would be a
    // time when the record named a bundle that was already gone.
    if (job.recorded && job.previousRecord) {
        bool restored = false;
        // The new record was never announced: the previous one goes back without a word.
        registry_.queue()->sync(
            [&] { restored = registry_.saveApplication(job.id, *job.previousRecord); });
        // The record names the new app: everything stays for the start-up replay to finish.
        if (!restored) {
            wsLog().error("Could not record the previous app of %{public}s again; the update "
                          "finishes when the registry starts",
                          job.id);
            // Returning here also keeps the intent, along with the containers and signing records
            // that the new app needs.
            return;
        }
    }
    for (const auto& [container, id] : job.madeContainers)
        containers_.deleteContainer(container, id);
    // A first install's container goes whether it is still temporary or already live; an update's
    // goes only while it is still temporary.
    if (job.bundleContainer && !(job.bundleLive && job.previousRecord))
        containers_.deleteContainer(*job.bundleContainer, job.id);
    if (job.signingSent)
        containers_.invalidateCodeSigningInfo();
    // Comes last, so an interruption during the deletions above still leaves the intent on disk
    // with the list of what was made.
    job.intent.remove();
}

// Chooses between three outcomes: removing a placeholder, emptying the data containers of an
// installed app, or removing the app with its containers and record. The options are checked by
// the same table as for an install.
bool WSInstaller::uninstall(const WSRequest& request,
                            const std::optional<std::string>& bundleIdentifier,
                            const Value& options, Error* error) {
    Dictionary checked;
    if (!checkOptions(options, &checked, error))
        return false;
    if (!bundleIdentifier || bundleIdentifier->empty()) {
        platform::setError(error,
                           failure(__LINE__, installhelper::kZEErrorMissingBundleIdentifier,
                                   "MissingBundleIdentifier", "No bundle identifier to uninstall"));
        return false;
    }
    const std::string id = *bundleIdentifier;
    std::optional<Dictionary> app;
    bool ok = false;
    // This option ends the call here whatever the result, so a request for placeholders only does
    // not reach the code that removes an app's containers.
    if (platform::getOr<bool>(checked, ws::kRNUninstallPlaceholdersOnlyKey, false)) {
        registry_.queue()->sync([&] { ok = registry_.unregisterPlaceholder(id); });
        if (!ok)
            platform::setError(error, failure(__LINE__, installhelper::kZEErrorGeneric,
                                              "InstallFailed", "No placeholder of " + id));
        return ok;
    }
    registry_.queue()->sync([&] { app = registry_.record(id, false); });
    // An identifier with no record takes this branch too: there is then no app record to work
    // from, and the outcome rests on whether a placeholder could be removed, with "is not
    // installed" as the error if not.
    if (!app || platform::getOr<bool>(*app, rec::isPlaceholder, false)) {
        // Only a placeholder: removing it is the whole uninstall.
        registry_.queue()->sync([&] { ok = registry_.unregisterPlaceholder(id); });
        if (!ok)
            platform::setError(error, failure(__LINE__, installhelper::kZEErrorGeneric,
                                              "InstallFailed", id + " is not installed"));
        return ok;
    }
    (void)request;
    (void)kUninstallFn;
    if (platform::getOr<bool>(checked, ws::RNUninstallUserDataOnly, false))
        return uninstallUserData(*app, id, error);
    return uninstallFully(*app, id, error);
}

// Every data container the record names: the app's, then its plug-ins'.
static std::vector<std::pair<WSContainer, std::string>> dataContainers(const Dictionary& app,
                                                                       const std::string& id) {
    // Each container is paired with the identifier that owns it, because the deletion calls need
    // both and a plug-in's data belongs to the plug-in's identifier and not the app's.
    std::vector<std::pair<WSContainer, std::string>> out;
    if (auto c =
            WSRecordContainer(app, rec::dataContainerUUID, rec::dataContainerURL,
                              WSContainerClient::kDataApplication, WSContainerClient::kMobileUser))
        out.emplace_back(*c, id);
    // A record without a plug-in list counts as having none, and an entry that is not a dictionary
    // is passed over, so one odd entry does not keep the rest from being found.
    for (const Value& p : platform::getOr<Array>(app, rec::addonkitPlugins, Array{})) {
        if (!p.isDictionary())
            continue;
        const std::string pid =
            platform::getOr<std::string>(p.asDictionary(), rec::bundleIdentifier, "");
        if (auto c =
                WSRecordContainer(p.asDictionary(), rec::dataContainerUUID, rec::dataContainerURL,
                                  WSContainerClient::kDataPlugin, WSContainerClient::kMobileUser))
            out.emplace_back(*c, pid);
    }
    return out;
}

bool WSInstaller::uninstallUserData(const Dictionary& app, const std::string& id, Error* error) {
    // Only the contents go; the containers and the app's record are left in place. The first
    // failure ends the loop, and containers emptied before it stay empty, so with three containers
    // and a failure at the second, the third is untouched.
    for (const auto& [container, owner] : dataContainers(app, id)) {
        const uint64_t code = containers_.deleteContent(container, owner);
        if (code != WSContainerClient::kSuccess) {
            platform::setError(error,
                               containerFailure(__LINE__, "Emptying the data container", code));
            return false;
        }
    }
    return true;
}

bool WSInstaller::uninstallFully(const Dictionary& app, const std::string& id, Error* error) {
    std::vector<std::pair<WSContainer, std::string>> all = dataContainers(app, id);
    // The bundle is put at the front, so it is staged for deletion before the data containers. A
    // record that yields no bundle container still has its data containers handled.
    if (auto bundle = WSRecordContainer(app, rec::bundleContainerUUID, rec::bundleURL,
                                        WSContainerClient::kBundleApplication,
                                        WSContainerClient::kInstallerUser))
        all.insert(all.begin(), {*bundle, id});
    for (const auto& [container, owner] : all) {
        const uint64_t code = containers_.stageForDeletion(container, owner);
        // A container that cannot be staged is logged and the loop goes on, so one failure does
        // not keep the app installed. The result of the uninstall depends on removing the record
        // alone.
        if (code != WSContainerClient::kSuccess)
            wsLog().error("Could not stage %{public}s for deletion: %llu", container.path,
                          (unsigned long long)code);
    }
    containers_.invalidateCodeSigningInfo();
    bool ok = false;
    // The record is removed last, after the loop has used the containers read from it and the
    // signing information has been invalidated.
    registry_.queue()->sync([&] { ok = registry_.unregisterApplication(id); });
    if (!ok)
        platform::setError(error, failure(__LINE__, installhelper::kZEErrorGeneric, "InstallFailed",
                                          "Could not remove the record of " + id));
    return ok;
}

} // namespace workspaced
