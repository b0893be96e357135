#pragma once

#include "platform/dispatch/JXOperation.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "songlibrary/Daemon/validation/SVDValidationCollaborators.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::medialib {
class SV3Tunestack;
}

namespace songvaultd {

// Brings one library to this build's schema before it is used: optionally emptied first,
// then upgraded or preprocessed as it needs, then tidied. Every waiter's completion block runs
// in the order attached once it is finished; they read success() and error().
class SVDValidateDatabaseOperation : public platform::dispatch::JXOperation {
public:
    using LibraryPtr = std::shared_ptr<platform::medialib::SV3Tunestack>;
    using Block = std::function<void()>;

    static std::shared_ptr<SVDValidateDatabaseOperation>
    initWithLibrary(LibraryPtr library, SVDValidationCollaborators collaborators);

    void addCompletionBlock(Block block);
    // Adds it unless the blocks were already taken for the final run; whether it will run.
    bool addCompletionBlockIfNotFinished(Block block);
    void removeAllCompletionBlocks();
    std::vector<Block> completionBlocks() const;
    // The whole list replaced by this one block.
    void setCompletionBlock(Block block);

    bool truncateBeforeValidating() const { return truncateBeforeValidating_; }
    void setTruncateBeforeValidating(bool truncate) { truncateBeforeValidating_ = truncate; }
    bool success() const { return success_; }
    const std::optional<platform::Error>& error() const { return error_; }
    const LibraryPtr& library() const { return library_; }

    void main() override;

private:
    SVDValidateDatabaseOperation(LibraryPtr library, SVDValidationCollaborators collaborators);
    std::vector<Block> takeCompletionBlocks();

    bool truncateDatabaseFileForLibrary(platform::Error* error);
    // Exceptions of the library become writer error 301.
    bool validateCatchingExceptions(platform::Error* error);
    bool validateLibraryDatabaseIfNecessary(platform::Error* error);
    bool performSchemaUpgrade(platform::Error* error);
    bool performDatabasePreprocessing(platform::Error* error);
    bool internalUserAgreesToRebuildUnmigratableDatabase();

    const std::shared_ptr<platform::dispatch::Queue> queue_;
    std::vector<Block> completionBlocks_;
    bool blocksTaken_ = false; // on queue_
    bool truncateBeforeValidating_ = false;
    bool success_ = false;
    std::optional<platform::Error> error_;
    const LibraryPtr library_;
    const SVDValidationCollaborators collaborators_;
};

} // namespace songvaultd
