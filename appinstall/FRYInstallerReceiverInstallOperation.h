#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "appinstall/FRYInstallerEnvironment.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace appinstall {

// One install of a staged app through the registry. The install call blocks, so it runs on a
// global queue; its progress reports and its result come back on `queue`, each telling
// whether the receiver has let go of the operation meanwhile.
class FRYInstallerReceiverInstallOperation
    : public std::enable_shared_from_this<FRYInstallerReceiverInstallOperation> {
public:
    using ProgressBlock = std::function<void(bool detached, const platform::Dictionary& progress)>;
    using CompletionBlock = std::function<void(bool detached, const std::optional<platform::Error>& error)>;

    static std::shared_ptr<FRYInstallerReceiverInstallOperation>
    initWithPath(std::string path, platform::Dictionary options,
                 std::shared_ptr<platform::dispatch::Queue> queue, std::shared_ptr<FRYWorkspace> workspace);

    // The completion must be set first.
    void begin();

    // Read and written on `queue`.
    bool detached() const { return detached_; }
    void setDetached(bool detached) { detached_ = detached; }
    void setProgressBlock(ProgressBlock block) { progressBlock_ = std::move(block); }
    void setCompletionBlock(CompletionBlock block) { completionBlock_ = std::move(block); }
    bool hasCallbacks() const { return progressBlock_ || completionBlock_; }
    const std::string& path() const { return path_; }
    const platform::Dictionary& options() const { return options_; }

private:
    FRYInstallerReceiverInstallOperation(std::string path, platform::Dictionary options,
                                         std::shared_ptr<platform::dispatch::Queue> queue,
                                         std::shared_ptr<FRYWorkspace> workspace);
    void install();
    void deliverProgress(const platform::Dictionary& progress);
    void complete(const std::optional<platform::Error>& error);

    bool detached_ = false;
    ProgressBlock progressBlock_;
    CompletionBlock completionBlock_;
    const std::string path_;
    const platform::Dictionary options_;
    const std::shared_ptr<platform::dispatch::Queue> queue_;
    const std::shared_ptr<FRYWorkspace> workspace_;
};

} // namespace appinstall
