#pragma once

#include "platform/foundation/Error.h"
#include "platform/qtap/QTAPElement.h"
#include "platform/qtap/QTAPParser.h"
#include "platform/qtap/QTAPParserDelegate.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace songvaultd {

class SVDQTAPPayloadConsumer;

// Builds one payload file's entries into element trees for its consumer: the track section
// for a track file, the playlist section (with each playlist's track ids) for a playlist file,
// and the ids of deletion listings.
class QTAPParserDelegate : public platform::QTAP::ParserDelegate {
public:
    static constexpr const char* kErrorDomain = "SVDQTAPImportOperationErrorDomain";
    static platform::Error parseError(const char* text);

    QTAPParserDelegate(SVDQTAPPayloadConsumer& operation,
                       const std::shared_ptr<platform::QTAP::Parser>& parser, bool wantsPlaylists);

    void ignoredNotification() override {}
    void parserDidFinish(int status) override;
    bool shouldContinueParsing() override;
    bool isContainerCode(uint32_t code) override;
    void didBeginContainer(uint32_t code) override;
    void didParseElement(uint32_t code, const uint8_t* bytes, uint32_t length) override;
    void didEndContainer(uint32_t code) override;

private:
    // false when a call of the operation refused the value and the parse was stopped.
    bool processValue(uint32_t code, const uint8_t* bytes, uint32_t length);
    bool deliverEntry();
    void stopParsing(bool cancelled);
    std::shared_ptr<platform::QTAP::Parser> lockedParser() const { return parser_.lock(); }

    SVDQTAPPayloadConsumer& operation_;
    std::weak_ptr<platform::QTAP::Parser> parser_;
    std::shared_ptr<platform::QTAP::Element> currentElement_;
    std::shared_ptr<platform::QTAP::Element> rootElement_;
    uint32_t lastContainerCode_ = 0;
    uint32_t listingCode_ = 0;
    uint32_t sectionCode_;
    bool wantsPlaylists_;
    bool collectingTrackIds_ = false;
    std::vector<int64_t> trackIds_;
};

} // namespace songvaultd
