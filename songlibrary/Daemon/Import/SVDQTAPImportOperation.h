#pragma once

#include "platform/foundation/Error.h"
#include "platform/medialib/SV3ImportItem.h"
#include "platform/qtap/QTAPElement.h"
#include "songlibrary/Daemon/Import/SVDImportOperation.h"
#include "songlibrary/Daemon/Import/SVDQTAPPayloadConsumer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::medialib {
class SV3DatabaseConnection;
class SV3ImportSession;
} // namespace platform::medialib

namespace songvaultd {

class QTAPParserDelegate;
class SVDImportPayloadRoot;

// The sources whose request lists QTAP payload files: every track file, then every playlist
// file, streamed through a parser into one import session inside one writer transaction.
class SVDQTAPImportOperation : public SVDImportOperation, public SVDQTAPPayloadConsumer {
public:
    using ItemRef = std::shared_ptr<platform::medialib::SV3ImportItem>;
    using Element = SVDQTAPPayloadConsumer::Element;

    ~SVDQTAPImportOperation() override;
    void main() override;

    bool isCancelled() const override { return SVDImportOperation::isCancelled(); }
    void finishParsingWithError(std::optional<platform::Error> error) override;
    bool processUpdateType(uint8_t updateType) override;
    bool processTrackItemCount(int32_t count) override;
    bool processContainerItemCount(int32_t count) override;
    bool processTrackElement(const Element& element) override;
    bool processContainerElement(const Element& element, std::vector<int64_t> trackIds) override;
    bool processDeletedTrackId(int64_t id) override;
    bool processDeletedContainerId(int64_t id) override;

protected:
    // What sets one source apart from the others.
    struct SourceTraits {
        const char* missingPayloadText; // the refusal when the request carries no payload
        bool playlistsAlsoCount;        // playlist data alone meets the precondition
        bool opensWhenCancelled;
        const char* summaryFormat;
    };

    explicit SVDQTAPImportOperation(ImportPtr import);

    virtual const SourceTraits& traits() const = 0;
    virtual bool
    performWithTransaction(const std::shared_ptr<SVDActiveTransaction>& transaction) = 0;
    virtual ItemRef importItemFromQTAPElement(const Element& element);
    virtual ItemRef containerImportItemFromQTAPElement(const Element& element,
                                                       std::vector<int64_t> trackIds);
    virtual void updateImportProgress(float progress) { setProgress(progress); }

    bool performImportOfSourceType(int sourceType,
                                   platform::medialib::SV3DatabaseConnection& connection);
    // The source's perform steps: the import, its log lines, then the action after success.
    bool performPayloadImport(const std::shared_ptr<SVDActiveTransaction>& transaction,
                              int sourceType, const char* failureText, const char* successText,
                              const std::function<void()>& afterSuccess);
    const std::shared_ptr<const SVDImportPayloadRoot>& payloadRoot() const { return root_; }

private:
    bool payloadPresent() const;
    std::vector<std::string> payloadPaths(const platform::Data& list, bool& readable,
                                          const char* what) const;
    uint64_t payloadSize(const std::string& path) const;
    bool importQTAPPayloadFromFile(const std::string& path, bool shouldProcessPlaylists);
    bool startImportSessionIfNeeded();
    bool startSessionOrFail();
    void reportProgress();

    const std::shared_ptr<const SVDImportPayloadRoot> root_;
    std::unique_ptr<platform::medialib::SV3ImportSession> importSession_;
    std::optional<platform::Error> importError_;
    std::shared_ptr<QTAPParserDelegate> delegate_;
    uint8_t updateType_ = 0;
    int64_t totalTrackCount_ = 0;
    int64_t totalContainerCount_ = 0;
    int64_t processedTrackCount_ = 0;
    int64_t processedContainerCount_ = 0;
    bool importSessionStarted_ = false;
    int32_t sourceType_ = 0;
};

} // namespace songvaultd
