#include "appinstall/FRYInstallerReceiverInstallOperation.h"

#include "appinstall/FRYUtilities.h"

namespace appinstall {

using platform::Dictionary;
using platform::Error;

FRYInstallerReceiverInstallOperation::FRYInstallerReceiverInstallOperation(
    std::string path, Dictionary options, std::shared_ptr<platform::dispatch::Queue> queue,
    std::shared_ptr<FRYWorkspace> workspace)
    : path_(std::move(path)), options_(std::move(options)), queue_(std::move(queue)),
      workspace_(std::move(workspace)) {}

std::shared_ptr<FRYInstallerReceiverInstallOperation> FRYInstallerReceiverInstallOperation::initWithPath(
    std::string path, Dictionary options, std::shared_ptr<platform::dispatch::Queue> queue,
    std::shared_ptr<FRYWorkspace> workspace) {
    return std::shared_ptr<FRYInstallerReceiverInstallOperation>(new FRYInstallerReceiverInstallOperation(
        std::move(path), std::move(options), std::move(queue), std::move(workspace)));
}

void FRYInstallerReceiverInstallOperation::begin() {
    auto current = platform::dispatch::Queue::current();
    auto qos = current ? current->qos() : platform::dispatch::QoS::Default;
    FRYRunTransactionalTask(platform::dispatch::globalQueue(qos), [self = shared_from_this()] { self->install(); });
}

void FRYInstallerReceiverInstallOperation::install() {
    auto self = shared_from_this();
    Error error;
    bool installed = workspace_->installApplication(path_, options_, &error, [self](const Dictionary& progress) {
        FRYRunTransactionalTask(self->queue_, [self, progress] { self->deliverProgress(progress); });
    });
    std::optional<Error> failure;
    if (!installed)
        failure = std::move(error);
    FRYRunTransactionalTask(queue_, [self, failure] { self->complete(failure); });
}

void FRYInstallerReceiverInstallOperation::deliverProgress(const Dictionary& progress) {
    if (progressBlock_)
        progressBlock_(detached_, progress);
}

void FRYInstallerReceiverInstallOperation::complete(const std::optional<Error>& error) {
    progressBlock_ = nullptr;
    // Cleared before the call so the block can drop the last reference to its owner.
    CompletionBlock completion = std::move(completionBlock_);
    completionBlock_ = nullptr;
    if (completion)
        completion(detached_, error);
}

} // namespace appinstall
