#include "songlibrary/Daemon/Import/SVDQTAPImportOperation.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3ImportSession.h"
#include "platform/medialib/SVLog.h"
#include "platform/qtap/QTAPParser.h"
#include "songlibrary/Daemon/Import/QTAPParserDelegate.h"
#include "songlibrary/Daemon/Import/SVDImportPayloadRoot.h"
#include "songlibrary/Daemon/Import/SVDQTAPContainerDeleteImportItem.h"
#include "songlibrary/Daemon/Import/SVDQTAPContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDQTAPDeleteImportItem.h"
#include "songlibrary/Daemon/Import/SVDQTAPImportItem.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/service/SVWriterError.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"

#include <chrono>
#include <ext/stdio_filebuf.h>
#include <istream>
#include <sys/stat.h>
#include <unistd.h>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

const platform::log::Logger& importLog() {
    return pm::SVLogForCategory(pm::SVLogCategoryImport);
}

} // namespace

SVDQTAPImportOperation::SVDQTAPImportOperation(ImportPtr import)
    : SVDImportOperation(std::move(import)),
      root_(std::make_shared<const SVDImportPayloadRoot>(this->import()->mediaRoot())) {}

SVDQTAPImportOperation::~SVDQTAPImportOperation() = default;

bool SVDQTAPImportOperation::payloadPresent() const {
    if (!traits().missingPayloadText)
        return true;
    return !import()->trackData.empty() ||
           (traits().playlistsAlsoCount && !import()->playlistData.empty());
}

void SVDQTAPImportOperation::main() {
    const SourceTraits& source = traits();
    if (!payloadPresent()) {
        // A caller's mistake: refused, with nothing written.
        importLog().error("%{public}@", std::string(source.missingPayloadText));
        setError(writerErrorWithCode(SVWriterErrorMissingAttributes,
                                     std::string(source.missingPayloadText)));
        setSuccess(false);
        return;
    }
    const auto started = platform::Clock::now();
    bool outcome = true;
    if (source.opensWhenCancelled || !isCancelled())
        writerTransactionWithBlock([&](const std::shared_ptr<SVDActiveTransaction>& transaction,
                                       const platform::Error& error) {
            if (!transaction) {
                setError(error);
                outcome = false;
                return false;
            }
            outcome = performWithTransaction(transaction);
            return outcome;
        });
    const double seconds = std::chrono::duration<double>(platform::Clock::now() - started).count();
    importLog().notice(source.summaryFormat, int(isCancelled()), int(outcome), seconds);
    setSuccess(outcome && !isCancelled());
}

bool SVDQTAPImportOperation::performPayloadImport(
    const std::shared_ptr<SVDActiveTransaction>& transaction, int sourceType,
    const char* failureText, const char* successText, const std::function<void()>& afterSuccess) {
    auto connection = transaction->connection();
    if (isCancelled())
        return true;
    if (!performImportOfSourceType(sourceType, *connection)) {
        importLog().error("%{public}@", std::string(failureText));
        return false;
    }
    if (successText)
        importLog().notice("%{public}@", std::string(successText));
    if (afterSuccess)
        afterSuccess();
    return true;
}

std::vector<std::string> SVDQTAPImportOperation::payloadPaths(const platform::Data& list,
                                                              bool& readable,
                                                              const char* what) const {
    std::vector<std::string> paths;
    readable = true;
    if (list.empty())
        return paths;
    auto plist = platform::readPropertyList(list);
    if (!plist.ok() || !plist->isArray()) {
        importLog().error(
            std::string("Failed to deserialize ") + what + " data with error: %{public}@",
            plist.ok() ? std::string("not an array of paths") : plist.error().description());
        readable = false;
        return paths;
    }
    for (const auto& entry : plist->asArray())
        if (entry.isString())
            paths.push_back(entry.asString());
    return paths;
}

uint64_t SVDQTAPImportOperation::payloadSize(const std::string& path) const {
    const int fd = root_->openFile(path);
    if (fd < 0) {
        importLog().error("payload file %{public}@ is not a regular file beneath the media root; "
                          "taken as empty",
                          path);
        return 0;
    }
    struct stat info {};
    const uint64_t size = ::fstat(fd, &info) == 0 ? uint64_t(info.st_size) : 0;
    ::close(fd);
    return size;
}

bool SVDQTAPImportOperation::performImportOfSourceType(int sourceType,
                                                       pm::SV3DatabaseConnection& connection) {
    sourceType_ = sourceType;
    bool tracksReadable = true;
    bool playlistsReadable = true;
    const auto trackFiles = payloadPaths(import()->trackData, tracksReadable, "track");
    bool anyData = false;
    for (const auto& path : trackFiles) {
        const uint64_t size = payloadSize(path);
        importLog().notice("Importing %llu bytes of track data from: %{public}@",
                           (unsigned long long)size, path);
        anyData = anyData || size > 0;
    }
    const auto playlistFiles = payloadPaths(import()->playlistData, playlistsReadable, "playlist");
    for (const auto& path : playlistFiles) {
        const uint64_t size = payloadSize(path);
        importLog().notice("Importing %llu bytes of playlist data from: %{public}@",
                           (unsigned long long)size, path);
        anyData = anyData || size > 0;
    }
    if (!tracksReadable)
        return false;
    if (!anyData)
        return true;
    importSession_ =
        std::make_unique<pm::SV3ImportSession>(import()->library(), connection, sourceType);
    for (const auto& path : trackFiles) {
        if (isCancelled())
            break;
        importQTAPPayloadFromFile(path, false);
    }
    for (const auto& path : playlistFiles) {
        if (isCancelled())
            break;
        importQTAPPayloadFromFile(path, true);
    }
    bool result = !importError_;
    if (result && importSessionStarted_)
        result = importSession_->finish();
    // Gone before the transaction ends: an unfinished session rolls its savepoint back on a
    // connection that is still this run's.
    importSession_.reset();
    importSessionStarted_ = false;
    return result;
}

bool SVDQTAPImportOperation::importQTAPPayloadFromFile(const std::string& path,
                                                       bool shouldProcessPlaylists) {
    const int fd = root_->openFile(path);
    if (fd < 0)
        return true;
    __gnu_cxx::stdio_filebuf<char> file(fd, std::ios::in);
    std::istream stream(&file);
    auto parser = std::make_shared<platform::QTAP::Parser>(stream);
    delegate_ = std::make_shared<QTAPParserDelegate>(*this, parser, shouldProcessPlaylists);
    parser->setDelegate(delegate_);
    parser->parse();
    parser->setDelegate({});
    delegate_.reset();
    return true;
}

void SVDQTAPImportOperation::finishParsingWithError(std::optional<platform::Error> error) {
    importLog().notice("parsing finished. error=%{public}@",
                       error ? error->description() : std::string("(null)"));
    // A later file that parses cleanly does not make an earlier broken one good.
    if (error)
        importError_ = std::move(error);
}

bool SVDQTAPImportOperation::processUpdateType(uint8_t updateType) {
    updateType_ = updateType;
    return true;
}

bool SVDQTAPImportOperation::processTrackItemCount(int32_t count) {
    totalTrackCount_ = count;
    return true;
}

bool SVDQTAPImportOperation::processContainerItemCount(int32_t count) {
    totalContainerCount_ = count;
    return true;
}

bool SVDQTAPImportOperation::startImportSessionIfNeeded() {
    if (importSessionStarted_)
        return true;
    const int64_t total = totalTrackCount_ + totalContainerCount_;
    importLog().notice("starting import session with %lld tracks for update type %d",
                       (long long)total, int(updateType_));
    const bool begun = importSession_->begin(uint32_t(total), updateType_ == 0);
    importSessionStarted_ = true;
    return begun;
}

bool SVDQTAPImportOperation::startSessionOrFail() {
    if (importSession_ && startImportSessionIfNeeded())
        return true;
    importLog().error("failed to start import session");
    return false;
}

void SVDQTAPImportOperation::reportProgress() {
    const int64_t total = totalTrackCount_ + totalContainerCount_;
    // A payload without totals reports nothing rather than divide by zero.
    if (total == 0)
        return;
    updateImportProgress(float(processedTrackCount_ + processedContainerCount_) / float(total));
}

bool SVDQTAPImportOperation::processTrackElement(const Element& element) {
    if (!startSessionOrFail())
        return false;
    bool ok = true;
    auto item = importItemFromQTAPElement(element);
    if (item && item->isValid())
        ok = importSession_->addTrack(item);
    else
        importLog().notice("skipping invalid track");
    ++processedTrackCount_;
    reportProgress();
    return ok;
}

bool SVDQTAPImportOperation::processContainerElement(const Element& element,
                                                     std::vector<int64_t> trackIds) {
    if (!startSessionOrFail())
        return false;
    bool ok = true;
    auto item = containerImportItemFromQTAPElement(element, std::move(trackIds));
    if (item && item->isValid())
        ok = importSession_->addContainer(item);
    else
        importLog().notice("skipping invalid container");
    ++processedContainerCount_;
    reportProgress();
    return ok;
}

bool SVDQTAPImportOperation::processDeletedTrackId(int64_t id) {
    if (!startSessionOrFail())
        return false;
    return importSession_->removeTrack(std::make_shared<SVDQTAPDeleteImportItem>(sourceType_, id));
}

bool SVDQTAPImportOperation::processDeletedContainerId(int64_t id) {
    if (!startSessionOrFail())
        return false;
    return importSession_->removeContainer(
        std::make_shared<SVDQTAPContainerDeleteImportItem>(sourceType_, id));
}

SVDQTAPImportOperation::ItemRef
SVDQTAPImportOperation::importItemFromQTAPElement(const Element& element) {
    return std::make_shared<SVDQTAPImportItem>(element);
}

SVDQTAPImportOperation::ItemRef
SVDQTAPImportOperation::containerImportItemFromQTAPElement(const Element& element,
                                                           std::vector<int64_t> trackIds) {
    return std::make_shared<SVDQTAPContainerImportItem>(element, std::move(trackIds));
}

} // namespace songvaultd
