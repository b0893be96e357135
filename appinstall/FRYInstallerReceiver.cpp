/*
 * Takes an app archive sent by the phone, unpacks it into a private staging folder, installs it
 * and reports back. An accepted hello moves the state from idle to receiving, the end of the
 * archive to awaiting install, and an install message to installing; every ending runs through
 * _onQueue_reset, which returns to idle. All state is confined to one serial queue, so the members
 * need no lock, while extractor completions arrive elsewhere and are waited for. A watchdog runs
 * while the next message from the phone is awaited. An install cannot be stopped once begun: a
 * reset detaches it, and its callbacks then leave the receiver's state and socket alone.
 */
#include "appinstall/FRYInstallerReceiver.h"

#include "appinstall/FRYErrors.h"
#include "appinstall/FRYLog.h"
#include "appinstall/FRYUtilities.h"
#include "appinstall/RNApplicationProxyWareferryAdditions.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/fs/FileURL.h"
#include "platform/workspace/RNKeys.h"
#include "shared/installutilities/ZEValueHelpers.h"

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace appinstall {

using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Value;
namespace ws = platform::workspace;

namespace {

constexpr const char* kQueueLabel = "com.velbin.Wareferry.FRYInstallerReceiver";
// Only the number printed in timeout messages. The waits themselves take their lengths from env_,
// whose defaults are also 300 seconds.
constexpr uint64_t kWatchdogSeconds = 300;

// Names a log line is filed under. Helpers use the name of the handler they work for, so a failure
// in _onQueue_supply or _onQueue_finishStream appears under the data handler, and one in
// _onQueue_installProfiles under the dictionary handler.
constexpr const char* kHandleDictionary =
    "-[FRYInstallerReceiver _onQueue_handleDictionaryMessage:]";
constexpr const char* kHandleData = "-[FRYInstallerReceiver _onQueue_handleDataMessage:]";
constexpr const char* kBeginInstall =
    "-[FRYInstallerReceiver _onQueue_beginInstallThenUpdatePreferences:]";
constexpr const char* kReset = "-[FRYInstallerReceiver _onQueue_reset]";

// A value of the kind asked for, else none: a wrong type counts as missing.
const Value* numberFor(const Dictionary& d, const char* key) {
    // The result points into the dictionary, so it is good only while that dictionary lives and is
    // unchanged. Null covers both an absent key and a value of another type, which lets callers
    // test once.
    auto it = d.find(key);
    return it != d.end() && it->second.isNumber() ? &it->second : nullptr;
}
const std::string* stringFor(const Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? &it->second.asString() : nullptr;
}
const Dictionary* dictionaryFor(const Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isDictionary() ? &it->second.asDictionary() : nullptr;
}

// The bundle identifier names the staging directory, so one that could name another place
// (a separator, NUL, a dot component), no name at all, or one too long for a file name once
// "_XXXXXX" follows it counts as missing.
constexpr size_t kMaxBundleIDLength = 255 - std::char_traits<char>::length("_XXXXXX");

// The limit works out to 255 - 7 = 248 characters: an identifier of 248 becomes a folder name of
// exactly 255 and passes, one of 249 is refused. "a/b" is refused for its separator.
bool usableBundleID(const std::string& id) {
    return !id.empty() && id.size() <= kMaxBundleIDLength && id != "." && id != ".." &&
           id.find('/') == std::string::npos && id.find('\0') == std::string::npos;
}

// Builds an error in FRYErrorDomain and logs it in one step. Callers that have nothing to send to
// the phone drop the result and use it for the log line alone.
template <class... Args>
Error receiverError(const char* function, int line, int64_t code, const char* format,
                    const Args&... args) {
    return FRYCreateAndLogError(function, line, FRYErrorDomain, code, nullptr, nullptr, format,
                                args...);
}

// One extractor call: a late completion (after the bound) lands here and is dropped with it.
struct ExtractorCall {
    // Signalled after the fields below are filled in, so a waiter that wakes finds the finished
    // answer.
    platform::dispatch::Semaphore done;
    // Guards error and complete, which the completion writes while the receiver's queue is the one
    // that reads them.
    std::mutex mutex;
    std::optional<Error> error;
    bool complete = false;
};

} // namespace

// What the callbacks of one install share.
struct FRYInstallerReceiver::InstallFlags {
    // The block is shared by pointer between the receiver and both callbacks, so it outlives a
    // reset and even the receiver itself.
    std::optional<Dictionary> preferences;
    // Copies of the receiver's own fields, taken when the install begins: a reset clears or a
    // later hello replaces those while this install is still running, and its log lines must keep
    // naming the right app.
    std::string bundleID;
    bool placeholder = false;
    bool userInitiated = false;
    // Set when a progress or error message could not be written. From then on progress is ignored
    // and the completion sends no final message either.
    bool writeFailed = false;
    // Set once an error from the installer has gone out as the install-done message, so that the
    // completion does not send a second one.
    bool errorReported = false;
    // The staged item a reset left to the install reading it, removed once that has ended.
    std::string stagingLeftToInstall;
};

FRYInstallerReceiver::FRYInstallerReceiver(FRYInstallerEnvironment environment)
    : env_(std::move(environment)), queue_(platform::dispatch::Queue::serial(kQueueLabel)) {}

// The receiver has to be owned by a shared_ptr, because the socket, the watchdog and the install
// callbacks reach it through weak_from_this(). Without such an owner those weak pointers would be
// empty and the callbacks would do nothing.
std::shared_ptr<FRYInstallerReceiver>
FRYInstallerReceiver::initWithEnvironment(FRYInstallerEnvironment environment) {
    return std::shared_ptr<FRYInstallerReceiver>(new FRYInstallerReceiver(std::move(environment)));
}

// Separate from construction because weak_from_this() yields a usable pointer only once a
// shared_ptr owns the object. Leftovers of an earlier run are removed before the socket exists, so
// no transfer can be using the staging directory at that moment. ENOENT just means there was
// nothing to remove, and any other failure is logged without stopping the start.
void FRYInstallerReceiver::beginReceiving() {
    const std::string staging = FRYStagingDirectoryURL().path();
    int rc = FRYRemoveStagedItem("");
    if (rc != 0 && rc != ENOENT)
        FRYLog(kFRYLogLevelError, "-[FRYInstallerReceiver beginReceiving]",
               "Failed to remove staging directory at %@ : %@", staging, Error::posix(rc));
    socket_ = env_.makeSocket(weak_from_this(), queue_);
}

// Returns false before beginReceiving has made the socket, and in that case leaves the error
// untouched.
bool FRYInstallerReceiver::write(const Dictionary& message, Error* error) {
    if (!socket_)
        return false;
    return socket_->writeDictionary(message, error);
}

std::string FRYInstallerReceiver::flags() const {
    return std::string("p = ") + FRYYesNoChar(isPlaceholderInstall_) +
           ", ui = " + FRYYesNoChar(isUserInitiated_);
}

// The single entry for the phone's messages. It must run on queue_, which every _onQueue_ method
// below counts on. An object of any other type is logged and ignored: the state stays as it was
// and a running watchdog keeps counting.
void FRYInstallerReceiver::receivedDictionaryOrData(const Value& object) {
    platform::dispatch::assertOnQueue(queue_);
    if (object.isData()) {
        _onQueue_handleDataMessage(object.asData());
        return;
    }
    if (object.isDictionary()) {
        _onQueue_handleDictionaryMessage(object.asDictionary());
        return;
    }
    FRYLog(kFRYLogLevelError, "-[FRYInstallerReceiver receivedDictionaryOrData:]",
           "Did not receive dictionary or data: %@", object);
}

void FRYInstallerReceiver::_onQueue_handleDictionaryMessage(const Dictionary& message) {
    // Any dictionary counts as a sign of life, so the wait ends here before the message is even
    // read. An accepted hello arms the watchdog again; an accepted install does not, so no
    // watchdog runs while the installer works, however long that takes.
    _onQueue_disarmWatchdog();
    const Value* type = numberFor(message, "T");
    if (!type) {
        _onQueue_sendResetForError(receiverError(
            kHandleDictionary, __LINE__, kFRYErrorMalformedMessage,
            "Message did not have message type key set; got dict: %@", Value(message)));
        _onQueue_reset();
        return;
    }
    // Read as the unsigned 8-bit value the phone writes: 257 is a hello.
    const uint8_t t = uint8_t(type->asUInt());
    switch (t) {
    case FRYTransferMessageHello:
        _onQueue_handleHello(message);
        return;
    case FRYTransferMessageInstall:
        _onQueue_handleInstall(message);
        return;
    // The reply goes out before the reset. Whether it could be written makes no difference, since
    // the transfer is dropped either way.
    case FRYTransferMessageCancel: {
        Dictionary cancelled{{"T", uint64_t(FRYTransferMessageCancelled)},
                             {"ER", int64_t(kFRYErrorCancelled)}};
        FRYLog(kFRYLogLevelNotice, kHandleDictionary, "Sending cancelled message: %@",
               Value(cancelled));
        write(cancelled, nullptr);
        _onQueue_reset();
        return;
    }
    // A reset from the phone is obeyed without an answer.
    case FRYTransferMessageReset:
        _onQueue_reset();
        return;
    // The type is logged and the transfer dropped, but unlike a message without a type nothing is
    // written back.
    default:
        receiverError(kHandleDictionary, __LINE__, kFRYErrorUnexpectedMessage,
                      "Unknown message type %hhu received", t);
        _onQueue_reset();
    }
}

// Checks everything in the hello before any resource is taken, then reserves what the transfer
// needs, and answers in both cases. The checks do not stop at the first problem, so the log shows
// all missing keys; the last failing check decides the code. A hello without "SZ" for a
// blacklisted app, for example, is answered with kFRYErrorDenied, while one without "SZ" whose
// capabilities match keeps kFRYErrorMalformedMessage.
void FRYInstallerReceiver::_onQueue_handleHello(const Dictionary& message) {
    static constexpr const char* function =
        "-[FRYInstallerReceiver _onQueue_handleDictionaryMessage:]";
    const Value* size = numberFor(message, "SZ");
    const std::string* id = stringFor(message, "WI");
    // From here an unusable identifier is the same as an absent one, so the code below can use *id
    // as a folder name once it has found it non-null.
    if (id && !usableBundleID(*id))
        id = nullptr;
    const Value* placeholder = numberFor(message, "P");
    // Optional, unlike the placeholder key: when it is missing the install counts as not started
    // by the user.
    const Value* userInitiated = numberFor(message, "UI");
    auto rc = message.find("RC");
    FRYLog(kFRYLogLevelDebug, function, "Got hello message: %@", Value(message));
    // A hello in the middle of a transfer or install ends that work as well: the phone gets a
    // reset message, the current state is dropped, and this hello is not taken up in its place.
    if (state_ != FRYReceiverStateIdle) {
        _onQueue_sendResetForError(
            receiverError(function, __LINE__, kFRYErrorUnexpectedMessage,
                          "Got hello message when we weren't waiting for one (state %d)", state_));
        _onQueue_reset();
        return;
    }
    int64_t code = kFRYErrorSuccess;
    if (!size) {
        FRYLog(kFRYLogLevelError, function,
               "Hello message did not have app size key set; got dict: %@", Value(message));
        code = kFRYErrorMalformedMessage;
    }
    if (!id) {
        FRYLog(kFRYLogLevelError, function,
               "Hello message did not have bundle ID key set; got dict: %@", Value(message));
        code = kFRYErrorMalformedMessage;
    }
    if (!placeholder) {
        FRYLog(kFRYLogLevelError, function,
               "Hello message did not have isPlaceholder key set; got dict %@", Value(message));
        code = kFRYErrorMalformedMessage;
    }
    // Filled only when the check names capabilities that do not match; the response then carries
    // them under "RCF".
    std::optional<Value> mismatched;
    // The check is made only when the phone sent "RC" and the identifier is usable. A hello
    // without "RC" goes ahead with no capability check at all.
    if (rc != message.end() && id) {
        auto answer =
            env_.checkCapabilities(rc->second, Dictionary{{ws::kBQBundleIdentifierKey, *id}});
        // No answer is an error of its own, apart from a refusal. When the answer says the
        // capabilities match, the branch is empty on purpose of the flow: the code set by the
        // earlier checks stands.
        if (!answer) {
            FRYLog(kFRYLogLevelError, function,
                   "Failed to check capabilities for %@ with capabilities %@", *id, rc->second);
            code = kFRYErrorCapabilityCheckFailed;
        } else if (shared::ZEBooleanValue(
                       platform::getOr<Value>(*answer, "CapabilitiesMatch", Value()), false)) {
        } else if (shared::ZEBooleanValue(
                       platform::getOr<Value>(*answer, "AppBlacklisted", Value()), false)) {
            FRYLog(kFRYLogLevelError, function,
                   "Capabilities check for %@ failed because it's on Berthkit's blacklist.", *id);
            code = kFRYErrorDenied;
        } else {
            mismatched = platform::getOr<Value>(*answer, "MismatchedCapabilities", Value());
            FRYLog(kFRYLogLevelError, function,
                   "Capabilities check for %@ failed with mismatched capabilities: %@", *id,
                   *mismatched);
            code = kFRYErrorCapabilitiesMissing;
        }
    }
    if (code == kFRYErrorSuccess) {
        // Held from here until the reset that ends the transfer, or let go again below if the
        // space check or the staging folder fails.
        transaction_ = platform::tube::Transaction::begin(
            platform::log::format("com.velbin.wareferryd.install.%@", *id));
        powerAssertion_ = FRYPowerAssertion::initWithName(
            platform::log::format("com.velbin.wareferryd.install.%@", *id),
            platform::log::format("Installation of a watch app with bundle ID %@ is in progress.",
                                  *id),
            0);
        // Set before the space check and the staging folder, which both read bundleID_: one for
        // its log line, the other for the folder's name.
        bundleID_ = *id;
        isPlaceholderInstall_ = placeholder->asBool();
        isUserInitiated_ = userInitiated && userInitiated->asBool();
        declaredSize_ = size->asUInt();
        receivedSize_ = 0;
        uint64_t space = 0;
        // The free space found here is used twice: it is compared with the declared size and then
        // becomes the extractor's byte cap.
        code = _spaceIsAvailableForInstallSize(size->asUInt(), &space);
        if (code == kFRYErrorSuccess) {
            Error error;
            stagingPath_ = _makeTempDirectoryWithError(&error);
            std::shared_ptr<FRYTransferExtractor> extractor;
            if (stagingPath_) {
                // The extractor is given only a weak pointer to this delegate, so the member is
                // what keeps it alive during the transfer.
                extractionProgress_ = std::make_shared<FRYExtractionProgress>(
                    env_.workspace, *bundleID_, isPlaceholderInstall_);
                // "SZ" is only the phone's claim: no more bytes may land than the space found.
                // The extractor reaches the folder made here through its descriptor, not by a
                // path whose folders the mobile user may have swapped since.
                extractor =
                    env_.makeExtractor("/proc/self/fd/" + std::to_string(stagingFolder_.get()),
                                       space, extractionProgress_);
            }
            // One test for two failures, since the pointer stays null both when the folder could
            // not be made and when no extractor could be made for it.
            if (!extractor) {
                FRYLog(kFRYLogLevelError, function, "Failed to make staging directory");
                code = kFRYErrorGeneric;
            } else {
                extractor_ = std::move(extractor);
                state_ = FRYReceiverStateReceiving;
                _onQueue_armWatchdog();
            }
        }
        // Reached when space, folder or extractor failed after the resources above were taken.
        if (code != kFRYErrorSuccess) {
            // A refused hello holds nothing: no watchdog runs in state 0 to let go of it.
            _removeStagingFolder();
            _onQueue_detachExtractionProgress();
            transaction_.reset();
            powerAssertion_.reset();
        }
    }
    FRYLog(kFRYLogLevelNotice, function, "Preflight complete for %@ (p = %c, ui = %c)",
           id ? Value(*id) : Value(), FRYYesNoChar(placeholder && placeholder->asBool()),
           FRYYesNoChar(userInitiated && userInitiated->asBool()));
    // Sent for refusals too, with the reason in "ER". If it cannot be written, the phone would
    // never learn that it may start sending, so an accepted transfer is dropped again.
    Dictionary response{{"T", uint64_t(FRYTransferMessageHelloResponse)}, {"ER", code}};
    if (mismatched)
        response["RCF"] = *mismatched;
    FRYLog(kFRYLogLevelDebug, function, "Sending hello response: %@", Value(response));
    if (!write(response, nullptr))
        _onQueue_reset();
}

// Gives the free space in *available whenever the cacheable check passes, even if the space then
// proves too small. Exactly enough is enough: 100 bytes free for a size of 100 succeeds, 99 gives
// kFRYErrorInsufficientSpace. When the cacheable check fails, *available is not written.
int64_t FRYInstallerReceiver::_spaceIsAvailableForInstallSize(uint64_t size, uint64_t* available) {
    static constexpr const char* function =
        "-[FRYInstallerReceiver _spaceIsAvailableForInstallSize:]";
    if (!env_.cacheable()) {
        FRYLog(kFRYLogLevelError, function, "App installation unavailable.");
        return kFRYErrorSpaceUnavailable;
    }
    const uint64_t space = env_.cacheableSpace();
    *available = space;
    if (space >= size)
        return kFRYErrorSuccess;
    FRYLog(kFRYLogLevelError, function, "Need %llu bytes to install %@ but only have %llu", size,
           bundleID_.value_or(""), space);
    return kFRYErrorInsufficientSpace;
}

// Made and held open through the staging root's descriptor: the mobile user owns the folders
// above it and may swap them for links at any time.
std::optional<std::string> FRYInstallerReceiver::_makeTempDirectoryWithError(Error* error) {
    if (!bundleID_)
        return std::nullopt;
    // Needed only to make and open the folder, and closed again below on success and failure
    // alike.
    int root = FRYOpenStagingDirectory(error);
    if (root < 0)
        return std::nullopt;
    // The name starts with the bundle identifier and an underscore, which is why the identifier
    // was checked for separators and length beforehand.
    std::string name = FRYMakeRandomDirAt(root, *bundleID_ + "_", error);
    // O_NOFOLLOW makes the open fail if the name has become a symbolic link since the folder was
    // made, and O_CLOEXEC keeps the descriptor out of programs started later.
    int folder = name.empty() ? -1
                              : ::openat(root, name.c_str(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The folder exists but could not be opened, so it is taken away again. The error is recorded
    // first, because unlinkat may change errno.
    if (folder < 0 && !name.empty()) {
        platform::setError(error, Error::posix(errno));
        ::unlinkat(root, name.c_str(), AT_REMOVEDIR);
    }
    ::close(root);
    if (folder < 0)
        return std::nullopt;
    // Kept open for the whole transfer: the extractor writes through it, and the install reads the
    // folder's identity from it. The name is kept for removal and the returned path for the
    // installer.
    stagingFolder_ = platform::FileDescriptor(folder);
    stagingName_ = name;
    return FRYStagingDirectoryURL().path() + "/" + name;
}

// May be called with nothing staged. An empty name means there is no folder, or that a reset has
// handed it to a running install; then nothing is deleted here and only the descriptor and path
// are let go.
void FRYInstallerReceiver::_removeStagingFolder() {
    if (!stagingName_.empty())
        FRYRemoveStagedItem(stagingName_);
    stagingName_.clear();
    stagingFolder_ = platform::FileDescriptor();
    stagingPath_.reset();
}

// Turns the extractor's asynchronous call into a blocking one: the queue waits until the
// completion signals or the time runs out. *archiveComplete is written only on success, so the
// caller must give it a starting value.
int64_t FRYInstallerReceiver::_onQueue_supply(const Data& data, bool* archiveComplete) {
    // Shared with the completion, which may still run after this method has given up waiting; a
    // local variable would be gone by then.
    auto call = std::make_shared<ExtractorCall>();
    // Called from here: supplying only queues the bytes for the extractor's own thread, and a
    // hop to another queue first would cost a wake-up per chunk.
    extractor_->supplyBytes(data, [call](std::optional<Error> error, bool complete) {
        {
            std::lock_guard lock(call->mutex);
            call->error = std::move(error);
            call->complete = complete;
        }
        call->done.signal();
    });
    // Bounded, since the watchdog cannot fire while this queue waits.
    if (!call->done.wait(env_.extractorTimeout)) {
        // The extractor may still be working after the time limit, so its progress delegate is
        // detached at once. The timeout error made here is for the log only; the caller gets the
        // same code as for any other extraction failure.
        _onQueue_detachExtractionProgress();
        Error late =
            FRYCreateError(kHandleData, __LINE__, FRYErrorDomain, kFRYErrorTimedOut,
                           "Extractor did not complete within %llu seconds", kWatchdogSeconds);
        FRYLog(kFRYLogLevelError, kHandleData, "FQExtractor supplyBytes: signaled error: %@", late);
        return kFRYErrorExtractionFailed;
    }
    std::lock_guard lock(call->mutex);
    if (call->error) {
        FRYLog(kFRYLogLevelError, kHandleData, "FQExtractor supplyBytes: signaled error: %@",
               *call->error);
        return kFRYErrorExtractionFailed;
    }
    *archiveComplete = call->complete;
    return kFRYErrorSuccess;
}

// Called once _onQueue_supply has reported the end of the archive, and waits in the same bounded
// way. A timeout and an error from the extractor meet in one variable, so both are logged and
// returned alike.
int64_t FRYInstallerReceiver::_onQueue_finishStream() {
    auto call = std::make_shared<ExtractorCall>();
    extractor_->finishStreamWithCompletionBlock([call](std::optional<Error> error) {
        {
            std::lock_guard lock(call->mutex);
            call->error = std::move(error);
        }
        call->done.signal();
    });
    std::optional<Error> failure;
    if (!call->done.wait(env_.extractorTimeout)) {
        _onQueue_detachExtractionProgress();
        failure =
            FRYCreateError(kHandleData, __LINE__, FRYErrorDomain, kFRYErrorTimedOut,
                           "Extractor did not complete within %llu seconds", kWatchdogSeconds);
    } else {
        std::lock_guard lock(call->mutex);
        failure = call->error;
    }
    if (!failure)
        return kFRYErrorSuccess;
    FRYLog(kFRYLogLevelError, kHandleData,
           "FQExtractor finishStreamWithCompletionBlock: signaled error: %@", *failure);
    return kFRYErrorExtractionFailed;
}

// What tar writes after its end blocks to fill the last record: zeros, within the size the
// hello declared.
bool FRYInstallerReceiver::_onQueue_isRecordPadding(const Data& data) const {
    // With 10240 bytes declared and the archive complete after 9216, up to 1024 zero bytes are
    // still accepted; the next non-empty message is unexpected and resets the transfer. The
    // subtraction cannot wrap, because a chunk that would take receivedSize_ past declaredSize_
    // ends in a reset that zeroes both.
    return state_ == FRYReceiverStateAwaitingInstall &&
           data.size() <= declaredSize_ - receivedSize_ &&
           std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; });
}

void FRYInstallerReceiver::_onQueue_handleDataMessage(const Data& data) {
    // Tested before the state check, which would treat any data after the end of the archive as an
    // error. Padding is counted and restarts the watchdog but never reaches the extractor.
    if (_onQueue_isRecordPadding(data)) {
        receivedSize_ += data.size();
        _onQueue_armWatchdog();
        return;
    }
    if (state_ != FRYReceiverStateReceiving) {
        _onQueue_sendResetForError(
            receiverError(kHandleData, __LINE__, kFRYErrorUnexpectedMessage,
                          "Received data message of length %lu but not expecting zip stream.",
                          uint64_t(data.size())));
        _onQueue_reset();
        return;
    }
    // The time spent extracting is not silence on the phone's side, so the watchdog is stopped for
    // it and armed afresh once the next message is awaited.
    _onQueue_disarmWatchdog();
    bool complete = false;
    // Starts as a failure so that an oversized chunk needs no further handling: with 1000 bytes
    // declared and 900 received, a chunk of 200 is logged, never supplied, and follows the failure
    // path below.
    int64_t result = kFRYErrorExtractionFailed;
    // Only as many bytes as the hello declared: its size is what the space was checked for.
    if (data.size() > declaredSize_ - receivedSize_)
        receiverError(kHandleData, __LINE__, kFRYErrorExtractionFailed,
                      "Received %llu bytes of an archive the hello said holds %llu",
                      receivedSize_ + data.size(), declaredSize_);
    else
        result = _onQueue_supply(data, &complete);
    receivedSize_ += data.size();
    // The stream is finished only after the extractor has seen the end of the archive, and the
    // transfer counts as done only if finishing succeeds too.
    if (result == kFRYErrorSuccess && complete) {
        FRYLog(kFRYLogLevelDebug, kHandleData, "Got extractor complete");
        result = _onQueue_finishStream();
    }
    // More of the archive is to come. Chunks are not acknowledged one by one; the phone hears back
    // only at the end or on failure.
    if (result == kFRYErrorSuccess && !complete) {
        _onQueue_armWatchdog();
        return;
    }
    const std::string id = bundleID_.value_or("");
    if (result == kFRYErrorSuccess)
        FRYLog(kFRYLogLevelNotice, kHandleData, "Transfer success for %@ (p = %c, ui = %c)", id,
               FRYYesNoChar(isPlaceholderInstall_), FRYYesNoChar(isUserInitiated_));
    else
        FRYLog(kFRYLogLevelNotice, kHandleData, "Transfer failed with %ld for %@ (p = %c, ui = %c)",
               result, id, FRYYesNoChar(isPlaceholderInstall_), FRYYesNoChar(isUserInitiated_));
    if (!write({{"T", uint64_t(FRYTransferMessageTransferDone)}, {"ER", result}}, nullptr)) {
        _onQueue_reset();
        return;
    }
    // The progress has to be marked as failed before the reset, which clears the bundleID_ that
    // _cancelProgress looks it up by.
    if (result != kFRYErrorSuccess) {
        _cancelProgress();
        _onQueue_reset();
        return;
    }
    // For a real app the loading progress now moves from the transfer to the install phase. A
    // placeholder install has no such step, and a missing progress object is simply passed over.
    if (!isPlaceholderInstall_) {
        if (auto progress = _progress()) {
            progress->setInstallState(ws::kRNInstallStateArchiveComplete);
            env_.workspace->installPhaseFinishedForProgress(progress);
        }
    }
    state_ = FRYReceiverStateAwaitingInstall;
    _onQueue_armWatchdog();
}

// Accepted only after the whole archive has been extracted. Profiles go in before the install is
// started, while the preferences are kept until it has succeeded.
void FRYInstallerReceiver::_onQueue_handleInstall(const Dictionary& message) {
    FRYLog(kFRYLogLevelDebug, kHandleDictionary, "Got DoInstall message: %@", Value(message));
    if (state_ != FRYReceiverStateAwaitingInstall) {
        _onQueue_sendResetForError(receiverError(
            kHandleDictionary, __LINE__, kFRYErrorUnexpectedMessage,
            "Got install message when we weren't waiting for one (state %d)", state_));
        _onQueue_reset();
        return;
    }
    std::optional<Dictionary> preferences;
    if (const Dictionary* se = dictionaryFor(message, "SE"))
        preferences = *se;
    if (const Dictionary* pd = dictionaryFor(message, "PD"))
        _onQueue_installProfiles(*pd);
    _onQueue_beginInstallThenUpdatePreferences(preferences);
}

// Each entry stands alone: a value that is not data, or a profile that is refused, is logged and
// the loop goes on. Nothing is returned, so a failure here neither stops the install nor reaches
// the phone.
void FRYInstallerReceiver::_onQueue_installProfiles(const Dictionary& profiles) {
    // Names are always strings in a property-list dictionary; only the values need a check.
    for (const auto& [name, value] : profiles) {
        if (!value.isData()) {
            FRYLog(kFRYLogLevelError, kHandleDictionary, "Got unexpected value for profile name %@",
                   name);
            continue;
        }
        std::optional<uint32_t> result = env_.installProfile(value.asData());
        if (result && *result != 0)
            FRYLog(kFRYLogLevelError, kHandleDictionary, "Failed to install profile %@ : 0x%x (%@)",
                   name, *result, env_.profileErrorString(*result));
    }
}

void FRYInstallerReceiver::_onQueue_beginInstallThenUpdatePreferences(
    const std::optional<Dictionary>& preferences) {
    const std::string id = bundleID_.value_or("");
    FRYLog(kFRYLogLevelNotice, kBeginInstall, "Beginning install for %@ (p = %c, ui = %c)", id,
           FRYYesNoChar(isPlaceholderInstall_), FRYYesNoChar(isUserInitiated_));
    Dictionary options{{ws::RNPackageTypeKey, isPlaceholderInstall_ ? ws::RNPackageTypePlaceholder
                                                                    : ws::RNPackageTypeCustomer},
                       {ws::RNInstallTypeKey, uint64_t(2)},
                       {ws::kBQBundleIdentifierKey, id},
                       {ws::kRNAllowInstallLocalProvisionedKey, true},
                       {ws::kRNIsUserInitiatedKey, isUserInitiated_}};
    // Records device and inode of the folder held open, the very one the extractor wrote into,
    // since the path handed over beside it could lead elsewhere by the time it is read. If the
    // folder cannot be queried, the options go without an identity.
    struct stat st {};
    if (stagingFolder_.get() >= 0 && ::fstat(stagingFolder_.get(), &st) == 0)
        options[ws::kRNStagedItemIdentityKey] =
            Dictionary{{ws::kRNStagedItemDeviceKey, uint64_t(st.st_dev)},
                       {ws::kRNStagedItemInodeKey, uint64_t(st.st_ino)}};
    auto operation = FRYInstallerReceiverInstallOperation::initWithPath(
        stagingPath_.value_or(""), std::move(options), queue_, env_.workspace);
    auto flags = std::make_shared<InstallFlags>();
    flags->preferences = preferences;
    flags->bundleID = id;
    flags->placeholder = isPlaceholderInstall_;
    flags->userInitiated = isUserInitiated_;
    // The receiver owns the operation and the operation owns these blocks, so a strong pointer
    // here would form a cycle and keep all of them alive.
    std::weak_ptr<FRYInstallerReceiver> weak = weak_from_this();
    operation->setProgressBlock([weak, flags](bool detached, const Dictionary& progress) {
        if (auto self = weak.lock())
            self->_onQueue_installProgress(flags, detached, progress);
    });
    operation->setCompletionBlock([weak, flags](bool detached, const std::optional<Error>& error) {
        // Also when the receiver has gone since it let go of the install.
        if (detached && !flags->stagingLeftToInstall.empty())
            FRYRemoveStagedItem(flags->stagingLeftToInstall);
        if (auto self = weak.lock())
            self->_onQueue_installCompleted(flags, detached, error);
    });
    // The members and the state are set before begin(), so that a callback or a reset coming
    // afterwards finds the install on record.
    currentInstallOperation_ = operation;
    currentInstallFlags_ = flags;
    state_ = FRYReceiverStateInstalling;
    operation->begin();
}

void FRYInstallerReceiver::_onQueue_installProgress(const std::shared_ptr<InstallFlags>& flags,
                                                    bool detached, const Dictionary& progress) {
    static constexpr const char* function =
        "-[FRYInstallerReceiver _onQueue_beginInstallThenUpdatePreferences:]_block_invoke";
    // A detached install belongs to a transfer that is over. The socket may already serve the next
    // one, which must not receive this one's messages.
    if (detached || flags->writeFailed)
        return;
    // An error takes precedence over a percentage in the same dictionary. It is sent as the final
    // install-done message, with the detail and description added only if present and of the right
    // type; the reset waits for the completion.
    if (const std::string* error = stringFor(progress, ws::kRNErrorKey)) {
        Dictionary done{{"T", uint64_t(FRYTransferMessageInstallDone)},
                        {"ER", int64_t(kFRYErrorInstallFailed)},
                        {"ME", *error}};
        const Value* detail = numberFor(progress, ws::kRNErrorDetailKey);
        const std::string* description = stringFor(progress, ws::kRNErrorDescriptionKey);
        if (detail)
            done["MEX"] = *detail;
        if (description)
            done["MED"] = *description;
        FRYLog(kFRYLogLevelError, function, "Installation failed for %@ (p = %c): %@ ; %@ ; %@",
               flags->bundleID, FRYYesNoChar(flags->placeholder), *error,
               detail ? *detail : Value(), description ? Value(*description) : Value());
        FRYLog(kFRYLogLevelDebug, function, "Sending install done with error: %@", Value(done));
        if (write(done, nullptr))
            flags->errorReported = true;
        else
            flags->writeFailed = true;
        return;
    }
    // The installer counts to 100 and the phone gets a fraction: 45 is sent as 0.45.
    if (const Value* percent = numberFor(progress, ws::kRNPercentCompleteKey)) {
        Error error;
        if (!write({{"T", uint64_t(FRYTransferMessageInstallProgress)},
                    {"PG", percent->asDouble() / 100.0}},
                   &error)) {
            FRYLog(kFRYLogLevelError, function, "Failed to send install progress: %@", error);
            flags->writeFailed = true;
        }
        return;
    }
    FRYLog(kFRYLogLevelError, function, "Got install progress without PercentComplete; got %@",
           Value(progress));
}

// Runs at the end of every install whose receiver still exists, attached or not. A detached one
// only writes its log line and leaves, since state, bundle identifier and socket may by then
// belong to another transfer.
void FRYInstallerReceiver::_onQueue_installCompleted(const std::shared_ptr<InstallFlags>& flags,
                                                     bool detached,
                                                     const std::optional<Error>& error) {
    static constexpr const char* function =
        "-[FRYInstallerReceiver _onQueue_beginInstallThenUpdatePreferences:]_block_invoke_2";
    int64_t code = kFRYErrorSuccess;
    // Done first so that the reset below no longer sees a running install and deletes the staged
    // folder itself. A detached install must skip it, or it would clear the record of an install
    // begun after it.
    if (!detached)
        _onQueue_installEnded();
    if (!error) {
        // Must come before the reset, because the update finds the app through bundleID_. An empty
        // dictionary counts as no preferences.
        if (!detached && flags->preferences && !flags->preferences->empty())
            _onQueue_updatePreferencesWithDict(*flags->preferences);
        FRYLog(kFRYLogLevelNotice, function, "Install succeeded for %@ (p = %c, ui = %c)",
               flags->bundleID, FRYYesNoChar(flags->placeholder),
               FRYYesNoChar(flags->userInitiated));
        if (detached)
            return;
    } else if (!detached && flags->errorReported) {
        // The phone already has the installer's own error, so only the cleanup is left. The state
        // is still installing, which makes the reset remove the placeholder as well.
        _onQueue_reset();
        return;
    } else {
        FRYLog(kFRYLogLevelError, function, "Unknown install failure occurred: %@", *error);
        code = kFRYErrorInstallFailed;
        if (detached)
            return;
    }
    // Skipped when an earlier write failed. A failure of this last write is only logged, as the
    // reset follows anyway.
    if (!flags->writeFailed && !flags->errorReported) {
        Dictionary done{{"T", uint64_t(FRYTransferMessageInstallDone)}, {"ER", code}};
        FRYLog(kFRYLogLevelDebug, function, "Sending install done: %@", Value(done));
        Error failure;
        if (!write(done, &failure))
            FRYLog(kFRYLogLevelError, function, "Failed to write install done: %@", failure);
    }
    // Set ahead of the reset, which removes the app's placeholders in any other state but idle.
    state_ = FRYReceiverStateInstalled;
    _onQueue_reset();
}

// Writes the settings into the first group container of the app's extension. Every missing link on
// the way there (no app, a built-in one, no extension, no group, an empty container path) ends the
// update quietly, and the install still counts as succeeded.
void FRYInstallerReceiver::_onQueue_updatePreferencesWithDict(const Dictionary& preferences) {
    if (!bundleID_)
        return;
    auto app = env_.workspace->applicationProxyForIdentifier(*bundleID_, false);
    if (!app || isBuiltIn(*app))
        return;
    auto extension = dialkitExtension(*app);
    if (!extension)
        return;
    auto groups = extension->groupContainerURLs();
    if (groups.empty() || groups.begin()->second.empty())
        return;
    const auto& [group, container] = *groups.begin();
    // All values are set first and synchronized once at the end, instead of once per key.
    for (const auto& [key, value] : preferences)
        env_.setAppValueWithContainer(key, value, group, container);
    env_.appSynchronizeWithContainer(group, container);
}

// Tells the phone that its transfer is over and why. It changes no state here, so callers follow
// it with _onQueue_reset; a failed write is logged and changes nothing about that.
void FRYInstallerReceiver::_onQueue_sendResetForError(const Error& error) {
    static constexpr const char* function = "-[FRYInstallerReceiver _onQueue_sendResetForError:]";
    FRYLog(kFRYLogLevelNotice, function, "Sending reset for error %@", error);
    Error failure;
    if (!write({{"T", uint64_t(FRYTransferMessageReset)}, {"ER", int64_t(error.code())}}, &failure))
        FRYLog(kFRYLogLevelError, function, "Failed to send reset: %@", failure);
}

// Ends whatever is going on and returns to idle. It may be called in any state, also when already
// idle, where it still lets go of anything left over. The order matters: bundleID_ is needed for
// the placeholder cleanup, and the install's flags for handing over the staged folder, before
// either is cleared.
void FRYInstallerReceiver::_onQueue_reset() {
    platform::dispatch::assertOnQueue(queue_);
    if (state_ != FRYReceiverStateIdle) {
        FRYLog(kFRYLogLevelNotice, kReset, "Resetting state");
        // A real app that did not get as far as installed leaves no placeholder behind. For a
        // placeholder install this is skipped.
        if (state_ != FRYReceiverStateInstalled && !isPlaceholderInstall_ && bundleID_) {
            FRYLog(kFRYLogLevelNotice, kReset,
                   "Cleaning up parallel placeholder or placeholder for %@", *bundleID_);
            if (!env_.workspace->uninstallApplication(
                    *bundleID_, {{ws::kRNUninstallPlaceholdersOnlyKey, true}}))
                FRYLog(kFRYLogLevelError, kReset,
                       "Failed to uninstall placeholder or parallel placeholder for %@",
                       *bundleID_);
        }
    }
    state_ = FRYReceiverStateIdle;
    declaredSize_ = 0;
    receivedSize_ = 0;
    // A running install still reads the staged item: it is removed when that install ends.
    if (currentInstallFlags_ && !stagingName_.empty()) {
        // Clearing the name afterwards makes the _removeStagingFolder call below close the
        // descriptor without deleting the folder. The install's completion block deletes it later,
        // using the name stored here.
        currentInstallFlags_->stagingLeftToInstall = stagingName_;
        stagingName_.clear();
    }
    _removeStagingFolder();
    bundleID_.reset();
    _onQueue_detachExtractionProgress();
    extractor_.reset();
    if (transaction_)
        transaction_->end();
    transaction_.reset();
    powerAssertion_.reset();
    _onQueue_disarmWatchdog();
    // Detaching does not stop the install. It runs on to its end, but its callbacks see the flag
    // and no longer touch the socket or the state.
    if (currentInstallOperation_)
        currentInstallOperation_->setDetached(true);
    _onQueue_installEnded();
    isUserInitiated_ = false;
}

// Drops only the receiver's references; the callbacks keep the flags alive for as long as they
// need them.
void FRYInstallerReceiver::_onQueue_installEnded() {
    currentInstallOperation_.reset();
    currentInstallFlags_.reset();
}

// Each call starts a full new interval, so the limit applies to the silence between messages and
// not to the transfer as a whole. The handler holds the receiver weakly because the receiver owns
// the timer.
void FRYInstallerReceiver::_onQueue_armWatchdog() {
    _onQueue_disarmWatchdog();
    operationWatchdog_ = platform::dispatch::TimerSource::create(queue_);
    std::weak_ptr<FRYInstallerReceiver> weak = weak_from_this();
    operationWatchdog_->setEventHandler([weak] {
        if (auto self = weak.lock())
            self->_onQueue_watchdogFired();
    });
    operationWatchdog_->setTimer(env_.watchdogInterval, std::nullopt, std::chrono::seconds(1));
    operationWatchdog_->resume();
}

void FRYInstallerReceiver::_onQueue_disarmWatchdog() {
    if (!operationWatchdog_)
        return;
    operationWatchdog_->cancel();
    operationWatchdog_.reset();
}

void FRYInstallerReceiver::_onQueue_watchdogFired() {
    // A firing that was already queued when the watchdog was disarmed finds no timer here and must
    // not reset a transfer that is doing well.
    if (!operationWatchdog_)
        return;
    FRYLog(kFRYLogLevelNotice, "-[FRYInstallerReceiver _onQueue_armWatchdog]_block_invoke",
           "Didn't get expected message from companion after %llu seconds. Resetting socket.",
           kWatchdogSeconds);
    // The connection is reset first, then the receiver's own state. Without a socket only the
    // latter happens.
    if (socket_)
        socket_->resetSocket();
    _onQueue_reset();
}

// Must be called on queue_, as the reset asserts it. A connection that ended normally is not
// logged as an error, but the transfer is dropped just the same; an install already running
// carries on detached.
void FRYInstallerReceiver::socketDidCloseWithError(const Error& error) {
    if (!(error.domain() == FRYErrorDomain && error.code() == kFRYErrorConnectionEnded))
        FRYLog(kFRYLogLevelError, "-[FRYInstallerReceiver socketDidCloseWithError:]",
               "Socket closed with error: %@", error);
    _onQueue_reset();
}

std::shared_ptr<FRYInstallProgress> FRYInstallerReceiver::_progress() {
    return FRYExtractionProgress::loadingProgress(*env_.workspace, bundleID_.value_or(""));
}

// Detaching comes before the pointer is dropped, because the extractor may hold the object for a
// moment through its weak pointer and drop it later than the receiver does.
void FRYInstallerReceiver::_onQueue_detachExtractionProgress() {
    if (extractionProgress_)
        extractionProgress_->detach();
    extractionProgress_.reset();
}

// Marks the loading progress as failed after a broken transfer. It acts only if the app is already
// installed, and needs bundleID_ still set, so it has to run before the reset.
void FRYInstallerReceiver::_cancelProgress() {
    if (!bundleID_ || !env_.workspace->applicationIsInstalled(*bundleID_))
        return;
    // Looks up the placeholder and its progress anew on each call, so a second try does not work
    // on a stale object. The state is written only if it is not failed already; null means there
    // is no placeholder or no progress.
    auto markFailed = [this]() -> std::shared_ptr<FRYInstallProgress> {
        auto placeholder = env_.workspace->applicationProxyForIdentifier(*bundleID_, true);
        auto progress =
            placeholder ? env_.workspace->installProgressForApplication(placeholder, 0) : nullptr;
        if (progress && progress->installState() != ws::kRNInstallStateFailed)
            progress->setInstallState(ws::kRNInstallStateFailed);
        return progress;
    };
    auto progress = markFailed();
    // If there was no progress, or finishing its phase reported false, the lookup and the marking
    // are repeated once. The outcome of that second try is not examined.
    if (progress && env_.workspace->installPhaseFinishedForProgress(progress))
        return;
    if (auto again = markFailed())
        env_.workspace->installPhaseFinishedForProgress(again);
}

} // namespace appinstall
