#include "songlibrary/Daemon/Import/QTAPParserDelegate.h"

#include "platform/medialib/SVLog.h"
#include "platform/qtap/QTAPCode.h"
#include "songlibrary/Daemon/Import/SVDQTAPPayloadConsumer.h"

namespace songvaultd {

namespace {

using platform::QTAP::QTAPCode;

constexpr uint32_t kTracks = QTAPCode("adbs");
constexpr uint32_t kPlaylists = QTAPCode("aply");
constexpr uint32_t kListing = QTAPCode("mlcl");
constexpr uint32_t kDeletions = QTAPCode("mudl");
constexpr uint32_t kEntry = QTAPCode("mlit");
constexpr uint32_t kPlaylistTracks = QTAPCode("apso");

const platform::log::Logger& importLog() {
    return platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryImport);
}

uint64_t bigEndian(const uint8_t* bytes, uint32_t length) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < length; ++i)
        value = value << 8 | bytes[i];
    return value;
}

bool isIdCode(uint32_t code) {
    return code == QTAPCode("miid") || code == QTAPCode("mild") || code == QTAPCode("aeAi");
}

int64_t itemId(const uint8_t* bytes, uint32_t length) {
    if (length == 8)
        return int64_t(bigEndian(bytes, 8));
    if (length == 4)
        return int64_t(int32_t(uint32_t(bigEndian(bytes, 4))));
    importLog().error("Invalid item ID length (%u) during import session", length);
    return 0;
}

} // namespace

platform::Error QTAPParserDelegate::parseError(const char* text) {
    return platform::Error::withDescription(kErrorDomain, 1, text);
}

QTAPParserDelegate::QTAPParserDelegate(SVDQTAPPayloadConsumer& operation,
                                       const std::shared_ptr<platform::QTAP::Parser>& parser,
                                       bool wantsPlaylists)
    : operation_(operation), parser_(parser), sectionCode_(kTracks),
      wantsPlaylists_(wantsPlaylists) {}

void QTAPParserDelegate::parserDidFinish(int status) {
    std::optional<platform::Error> error;
    if (status == platform::QTAP::Parser::InvalidPayload)
        error = parseError("Track parser failed (invalid QTAP payload).");
    else if (status == platform::QTAP::Parser::Cancelled)
        error = parseError("Track parser was canceled.");
    operation_.finishParsingWithError(std::move(error));
}

bool QTAPParserDelegate::shouldContinueParsing() {
    if (!operation_.isCancelled())
        return true;
    if (auto parser = lockedParser())
        parser->stop();
    return false;
}

bool QTAPParserDelegate::isContainerCode(uint32_t code) {
    switch (code) {
    case kPlaylistTracks:
    case kListing:
    case kEntry:
    case kDeletions:
    case QTAPCode("aeGS"):
    case QTAPCode("aefl"):
    case QTAPCode("aeif"):
    case QTAPCode("ajsR"):
        return true;
    case kPlaylists:
        return wantsPlaylists_;
    case kTracks:
        return !wantsPlaylists_;
    default:
        return false;
    }
}

void QTAPParserDelegate::didBeginContainer(uint32_t code) {
    if (!collectingTrackIds_ && (currentElement_ || (code == kEntry && !rootElement_))) {
        auto element = platform::QTAP::Element::container(code);
        if (currentElement_)
            currentElement_->appendChildElement(element);
        if (!rootElement_)
            rootElement_ = element;
        currentElement_ = element;
    }
    if (code == kPlaylistTracks && sectionCode_ == kPlaylists)
        collectingTrackIds_ = true;
    else if (code == kDeletions || code == kListing)
        listingCode_ = code;
    else if (code == kTracks || code == kPlaylists)
        sectionCode_ = code;
    lastContainerCode_ = code;
}

bool QTAPParserDelegate::processValue(uint32_t code, const uint8_t* bytes, uint32_t length) {
    if (code == QTAPCode("mtco")) {
        const auto count = int32_t(uint32_t(bigEndian(bytes, std::min<uint32_t>(length, 4))));
        if (sectionCode_ == kPlaylists)
            return operation_.processContainerItemCount(count);
        return operation_.processTrackItemCount(count);
    }
    if (code == QTAPCode("muty")) {
        if ((lastContainerCode_ == kPlaylists || lastContainerCode_ == kTracks) && length > 0)
            return operation_.processUpdateType(bytes[0]);
        return true;
    }
    if (isIdCode(code) && (listingCode_ == kDeletions || collectingTrackIds_)) {
        const int64_t id = itemId(bytes, length);
        if (listingCode_ == kDeletions)
            return sectionCode_ == kPlaylists ? operation_.processDeletedContainerId(id)
                                              : operation_.processDeletedTrackId(id);
        trackIds_.push_back(id);
    }
    return true;
}

void QTAPParserDelegate::didParseElement(uint32_t code, const uint8_t* bytes, uint32_t length) {
    if (!processValue(code, bytes, length)) {
        stopParsing(false);
        return;
    }
    if (currentElement_ && !collectingTrackIds_)
        currentElement_->appendChildElement(
            platform::QTAP::Element::leaf(code, bytes, length, true));
    if (operation_.isCancelled())
        stopParsing(true);
}

bool QTAPParserDelegate::deliverEntry() {
    auto root = std::move(rootElement_);
    currentElement_.reset();
    lastContainerCode_ = 0;
    if (sectionCode_ == kPlaylists) {
        std::vector<int64_t> ids;
        ids.swap(trackIds_);
        return operation_.processContainerElement(root, std::move(ids));
    }
    return operation_.processTrackElement(root);
}

void QTAPParserDelegate::didEndContainer(uint32_t code) {
    if (code == kPlaylistTracks)
        collectingTrackIds_ = false;
    if (!collectingTrackIds_ && currentElement_ && currentElement_->code() == code) {
        if (auto parent = currentElement_->parent()) {
            currentElement_ = parent;
            lastContainerCode_ = parent->code();
        } else if (!deliverEntry()) {
            stopParsing(false);
            return;
        }
    }
    if (operation_.isCancelled())
        stopParsing(true);
}

void QTAPParserDelegate::stopParsing(bool cancelled) {
    importLog().notice("QTAP import success=%d. Cancelling parse operation.", int(cancelled));
    if (auto parser = lockedParser())
        parser->stop();
}

} // namespace songvaultd
