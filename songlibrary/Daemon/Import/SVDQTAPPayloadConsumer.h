#pragma once

#include "platform/foundation/Error.h"
#include "platform/qtap/QTAPElement.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace songvaultd {

// What a payload's parse delegate hands its entries, counts and deletions to. Every process
// call answers false to stop the parse.
class SVDQTAPPayloadConsumer {
public:
    using Element = std::shared_ptr<platform::QTAP::Element>;

    virtual ~SVDQTAPPayloadConsumer() = default;

    virtual bool isCancelled() const = 0;
    virtual void finishParsingWithError(std::optional<platform::Error> error) = 0;
    virtual bool processUpdateType(uint8_t updateType) = 0;
    virtual bool processTrackItemCount(int32_t count) = 0;
    virtual bool processContainerItemCount(int32_t count) = 0;
    virtual bool processTrackElement(const Element& element) = 0;
    virtual bool processContainerElement(const Element& element, std::vector<int64_t> trackIds) = 0;
    virtual bool processDeletedTrackId(int64_t id) = 0;
    virtual bool processDeletedContainerId(int64_t id) = 0;
};

} // namespace songvaultd
