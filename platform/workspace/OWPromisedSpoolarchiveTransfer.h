#pragma once

#include "platform/assets/KXStreamingExtractor.h"
#include "platform/extractor/FQExtractor.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::workspace {

// The promise of an app's asset: the streaming extractor an asset download feeds. The archive is
// unpacked, as it streams, into a directory of the calling process's own; once the stream
// is finished the registry installs what it holds and the app's coordinator completes.
class OWPromisedSpoolarchiveTransfer : public assets::KXStreamingExtractor {
public:
    // None when the extractor refuses the options (an unknown or weak hash type, hashes
    // without a chunk size) or no directory can be made. `name` is the app's identifier.
    static std::shared_ptr<OWPromisedSpoolarchiveTransfer>
    initWithName(const std::string& name, uint64_t client, const Dictionary& spoolarchiveOptions,
                 uint64_t archiveSize, uint64_t diskSpaceNeeded);
    ~OWPromisedSpoolarchiveTransfer() override;

    const std::string& name() const { return name_; }
    const std::string& destination() const { return destination_; }
    Dictionary dictionary() const;

    void supplyBytes(Data bytes, extractor::SupplyCompletion completion) override;
    // The stream ended: extracted, then handed to the registry; the completion has the
    // extractor's or the install's error.
    void finishStreamWithCompletionBlock(extractor::FinishCompletion completion) override;
    void cancelForReason(const Error& reason, const std::function<void()>& completion);

private:
    OWPromisedSpoolarchiveTransfer() = default;

    std::string name_;
    uint64_t client_ = 0;
    uint64_t archiveSize_ = 0;
    uint64_t diskSpaceNeeded_ = 0;
    std::string destination_;
    std::shared_ptr<extractor::FQExtractor> extractor_;
    std::mutex mutex_;
    bool cancelled_ = false;
};

} // namespace platform::workspace
