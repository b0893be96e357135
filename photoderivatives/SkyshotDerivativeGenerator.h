#pragma once

#include "photoderivatives/SkyshotAllowedRoots.h"
#include "photoderivatives/SkyshotRequestOptions.h"
#include "photoderivatives/SkyshotRequestSlots.h"
#include "photoderivatives/SkyshotVideoReply.h"
#include "platform/foundation/JXProgress.h"
#include "platform/foundation/Value.h"
#include "platform/media/QIVideoExport.h"
#include "platform/tube/Service.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace stillforge {

// The exported object of one connection: its own map of single-pass exports in progress,
// and the protocol's rows, every one asking the client entitlement.
class SkyshotDerivativeGenerator : public std::enable_shared_from_this<SkyshotDerivativeGenerator> {
public:
    explicit SkyshotDerivativeGenerator(std::shared_ptr<const SkyshotAllowedRoots> roots);

    platform::tube::Service makeService();
    size_t singlePassExportItemsInProgressCount() const;

    // The long video requests, each waiting first for one of the connection's slots.
    std::shared_ptr<platform::JXProgress> transcode(const std::string& inputURL,
                                                    const platform::Dictionary& adjustments,
                                                    const std::string& destinationURL,
                                                    const SkyshotRequestOptions& options,
                                                    SkyshotVideoReply reply);
    std::shared_ptr<platform::JXProgress> generateGIF(const std::string& inputURL,
                                                      const std::string& destinationURL,
                                                      SkyshotVideoReply reply);
    // The item's progress, or null (the reply already made) when it did not start.
    std::shared_ptr<platform::JXProgress> singlePassTranscode(const std::string& inputURL,
                                                              const std::string& destinationURL,
                                                              const SkyshotRequestOptions& options,
                                                              SkyshotVideoReply reply);

    // The items of the signature options the item's file gets besides the input's own.
    static std::vector<platform::media::MVMetadataItem>
    additionalMetadataFromOptions(const SkyshotRequestOptions& options);

    // A failed item's answer: cancelled for the library's code 5, else failed, its cause below.
    static platform::Error errorForFailedItem(const std::optional<platform::Error>& failure);

private:
    platform::Result<std::shared_ptr<platform::media::QIVideoExport>>
    makeSinglePassItem(const std::string& inputURL, const std::string& destinationURL,
                       uint64_t targetFileSize) const;
    platform::media::QIVideoExport::OutputHandler outputHandler(const std::string& identifier,
                                                                const std::string& destinationURL,
                                                                SkyshotVideoReply reply);
    void forgetItem(const std::string& identifier);

    std::shared_ptr<const SkyshotAllowedRoots> roots_;
    std::shared_ptr<SkyshotRequestSlots> slots_ = std::make_shared<SkyshotRequestSlots>();
    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<platform::media::QIVideoExport>>
        singlePassExportItemsInProgress_;
};

} // namespace stillforge
