/*
 * Converts a library's artwork files to ASTC in place, one after another, on the calling thread. A
 * pass runs only if both a preference and a property stored in the library ask for it; it lists
 * the images, has each converted into a temporary neighbour and renames that over the original.
 * Images found inconvertible go on a list kept between passes, while other failures set a retry
 * flag. A full walk without that flag clears the library's property and the list, and anything
 * else leaves the property set so that a later pass tries again.
 */
#include "songlibrary/Daemon/maintenance/SVDArtworkConversionPass.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/medialib/SV3Artwork.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "platform/mediaservices/JTRArtworkService.h"
#include "platform/prefs/Preferences.h"
#include "platform/svcmgr/Activity.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace songvaultd {

namespace fs = std::filesystem;
namespace medialib = platform::medialib;
namespace mediaservices = platform::mediaservices;
using platform::Value;

namespace {

constexpr int kStepsBetweenDeferralChecks = 5;

const platform::log::Logger& maintenanceLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryService);
}

// Accepts a number stored as an integer or as text, and gives 0 for anything else. Text counts
// only if it is used up to its end: "1" gives 1, while "1x" and "" give 0.
int64_t integerOf(const Value& value) {
    if (value.isInteger())
        return value.asInt();
    if (value.isString()) {
        char* end = nullptr;
        const long long parsed = std::strtoll(value.asString().c_str(), &end, 10);
        return end && *end == '\0' && !value.asString().empty() ? parsed : 0;
    }
    return 0;
}

// Uses lstat, so a symbolic link is judged as itself and not by the file it points to.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isHidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.';
}

// The list as it was left, bounded and of strings only; none when there is no readable one.
std::vector<std::string> readList(const std::string& path) {
    std::vector<std::string> urls;
    auto plist = platform::readPropertyListFile(path);
    if (!plist.ok() || !plist->isArray())
        return urls;
    for (const auto& item : plist->asArray())
        if (item.isString())
            urls.push_back(item.asString());
    return urls;
}

// Waits for the converter's completion, which runs on its own queue.
class Completion {
public:
    // The flag is set under the lock that the waiter holds while testing it, so a completion that
    // comes before the wait isn't lost.
    void done(std::optional<platform::Error> error) {
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = std::move(error);
        finished_ = true;
        changed_.notify_all();
    }
    // The predicate guards against spurious wake-ups and returns at once if the work has already
    // finished. There is no timeout: a converter that never answers would hold the pass here.
    std::optional<platform::Error> wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return finished_; });
        return error_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    std::optional<platform::Error> error_;
};

} // namespace

SVDArtworkConversionPass::SVDArtworkConversionPass(LibraryPtr library, ActivityPtr activity)
    : library_(std::move(library)), activity_(std::move(activity)),
      listPath_(medialib::SV3Tunestack::pathForResourceFileOrFolder(
          medialib::SV3ResourceFailedArtworkConversions)) {}

// Falls back to the host path when there is no device path. The text isn't percent-encoded, so a
// space in a file name stays a space. Lookups in the list compare whole strings, so a change of
// this form would stop older entries from matching.
std::string SVDArtworkConversionPass::urlStringForImage(const std::string& hostPath) {
    const std::string device = platform::devicePathOf(hostPath);
    return "file://" + (device.empty() ? hostPath : device);
}

bool SVDArtworkConversionPass::isWanted() const {
    if (!platform::prefs::getAppBooleanValue(kSVDEnableASTCEncodingKey,
                                             kSVDMusicPlayerPreferencesDomain))
        return false;
    return integerOf(library_->valueForDatabaseProperty(kSVDArtworkShouldConvertToASTCProperty)) ==
           1;
}

void SVDArtworkConversionPass::run() {
    // The library is tested first because isWanted() dereferences it.
    if (!library_ || !isWanted())
        return;
    knownFailures_ = readList(listPath_);
    // The walk goes on after a retryable failure, but one such failure is enough to keep the pass
    // from finishing. The list is then saved instead of removed.
    if (walk() && !retry_)
        finish();
    else
        keepFailures();
}

// The files as the walk meets them, taken before any is replaced: a converted file appears
// in the folder for a moment and must not be met.
std::vector<std::string> SVDArtworkConversionPass::images() const {
    std::vector<std::string> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(medialib::SV3ArtworkDirectory(*library_), ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Taken without following links, so a link to a folder doesn't count as a folder.
        const bool folder = it->symlink_status(ec).type() == fs::file_type::directory;
        if (isHidden(it->path())) {
            // Skipping a hidden folder's own entry isn't enough; without this call the iterator
            // would still go down into it.
            if (folder)
                it.disable_recursion_pending();
            continue;
        }
        if (!folder)
            found.push_back(it->path().string());
    }
    return found;
}

bool SVDArtworkConversionPass::walk() {
    for (const auto& image : images()) {
        const std::string url = urlStringForImage(image);
        if (std::find(knownFailures_.begin(), knownFailures_.end(), url) != knownFailures_.end())
            maintenanceLog().notice("URL %{public}@ is in known list of paths that could not be "
                                    "converted to ASTC .. skipping.",
                                    url);
        else
            convert(image);
        // Asked after skipped images too, but those don't raise the step count, so they bring no
        // check nearer.
        if (deferIfAsked())
            return false;
    }
    return true;
}

void SVDArtworkConversionPass::convert(const std::string& image) {
    const fs::path source(image);
    // The temporary file sits in the image's own folder, which keeps the later rename within one
    // file system. The random prefix avoids a clash with an existing file, and the original name
    // at the end keeps its extension.
    const std::string converted =
        (source.parent_path() / (platform::Uuid::random().string() + source.filename().string()))
            .string();
    // Shared with the callback, so the object outlives whichever side lets go of it first.
    auto completion = std::make_shared<Completion>();
    mediaservices::JTRArtworkService::sharedService().sendRequest(
        mediaservices::JTRArtworkServiceConversionRequest(image, converted,
                                                          mediaservices::kJTRArtworkFormatASTC),
        [completion](const std::optional<platform::Error>& error) { completion->done(error); });
    const auto error = completion->wait();
    // Failed conversions count as steps too.
    ++steps_;
    if (!error) {
        replace(image, converted);
    } else if (error->domain() == mediaservices::kJTRArtworkServiceErrorDomain &&
               error->code() == int64_t(mediaservices::JTRArtworkServiceError::NotConvertible)) {
        // Only this error is held against the image itself. It goes on the list and doesn't block
        // the end of the conversion, whereas any other error may pass and asks for another try.
        newFailures_.push_back(urlStringForImage(image));
        maintenanceLog().error("Error %{public}@ converting artwork at %{public}@ to ASTC",
                               error->description(), urlStringForImage(image));
    } else {
        retry_ = true;
    }
}

// Only a regular file is replaced: a link planted in the folder is no image of the library.
void SVDArtworkConversionPass::replace(const std::string& image, const std::string& converted) {
    // The error reported when the image is not a regular file and no rename is attempted.
    int replaceError = ELOOP;
    if (isRegularFile(image)) {
        // The rename swaps the file in one step, so a reader finds either the old image or the new
        // one, never a partial file.
        if (::rename(converted.c_str(), image.c_str()) == 0) {
            maintenanceLog().notice("Artwork at %{public}@ successfully converted to ASTC format",
                                    urlStringForImage(image));
            return;
        }
        // Saved at once, because the unlink below may overwrite errno.
        replaceError = errno;
    }
    retry_ = true;
    const bool deleted = ::unlink(converted.c_str()) == 0;
    maintenanceLog().error(
        "Error %{public}@ replacing artwork at %{public}@ with %{public}@ - temp file deleted %d",
        platform::Error::posix(replaceError).description(), urlStringForImage(image),
        urlStringForImage(converted), int(deleted));
}

bool SVDArtworkConversionPass::deferIfAsked() {
    if (steps_ < kStepsBetweenDeferralChecks)
        return false;
    // Counting starts afresh whether or not the pass stops. With 12 conversions the activity is
    // asked after the 5th and the 10th, and the last two bring no question.
    steps_ = 0;
    if (!activity_ || !activity_->shouldDefer())
        return false;
    if (!activity_->setState(platform::svcmgr::ActivityState::Defer))
        maintenanceLog().error(
            "Error deferring artwork conversion activity as the conditions have changed.");
    // The walk stops even if the new state was refused, since the activity has already asked for
    // it.
    return true;
}

void SVDArtworkConversionPass::finish() {
    maintenanceLog().notice("All artwork are converted to ASTC");
    if (!library_->deleteDatabaseProperty(kSVDArtworkShouldConvertToASTCProperty))
        maintenanceLog().error("Error removing SVArtworkShouldConvertToASTC key.");
    std::error_code ec;
    // The link's own status is used, so a dangling link at this path is found and removed as well.
    // A list that was never written is no error.
    if (fs::exists(fs::symlink_status(listPath_, ec)) && !fs::remove(listPath_, ec))
        maintenanceLog().error("Error removing failed assets plist at %{public}@.", listPath_);
}

void SVDArtworkConversionPass::keepFailures() const {
    // With nothing new, the file on disk already holds all the known failures.
    if (newFailures_.empty())
        return;
    std::error_code ec;
    fs::create_directories(fs::path(listPath_).parent_path(), ec);
    if (ec)
        return;
    platform::Array list;
    // New failures come first, then the known ones: new a with known b, c is saved as a, b, c. The
    // two can't overlap, because the walk never converts an image whose URL is known.
    for (const auto& url : newFailures_)
        list.push_back(Value(url));
    for (const auto& url : knownFailures_)
        list.push_back(Value(url));
    platform::writePropertyListFile(listPath_, Value(std::move(list)),
                                    platform::PropertyListFormat::Xml, 0644);
}

} // namespace songvaultd
