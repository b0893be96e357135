#include "platform/workspace/OWPromisedSpoolarchiveTransfer.h"

#include "platform/foundation/DevicePath.h"
#include "platform/workspace/OWInitiatingAppInstallCoordinator.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform::workspace {

namespace {

// Where this process's transfers unpack, beneath its user's caches.
constexpr const char* kTransfersDirectory = "/private/var/mobile/Library/Caches/com.velbin.workspace.transfers";

// The name becomes part of a directory name: no separators, no dot names.
bool usableName(const std::string& name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string makeDestination(const std::string& name) {
    std::error_code ec;
    const std::string parent = DevicePath(kTransfersDirectory);
    std::filesystem::create_directories(parent, ec);
    std::string pattern = parent + "/" + name + "_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return ::mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

} // namespace

std::shared_ptr<OWPromisedSpoolarchiveTransfer> OWPromisedSpoolarchiveTransfer::initWithName(
    const std::string& name, uint64_t client, const Dictionary& options, uint64_t archiveSize,
    uint64_t diskSpaceNeeded) {
    if (!usableName(name))
        return nullptr;
    const std::string destination = makeDestination(name);
    if (destination.empty())
        return nullptr;
    uint64_t offset = 0;
    auto extractor = extractor::FQExtractor::initWithPath(destination, &options, &offset);
    if (!extractor) {
        std::error_code ec;
        std::filesystem::remove_all(destination, ec);
        return nullptr;
    }
    std::shared_ptr<OWPromisedSpoolarchiveTransfer> transfer(new OWPromisedSpoolarchiveTransfer());
    transfer->name_ = name;
    transfer->client_ = client;
    transfer->archiveSize_ = archiveSize;
    transfer->diskSpaceNeeded_ = diskSpaceNeeded;
    transfer->destination_ = destination;
    transfer->extractor_ = std::move(extractor);
    return transfer;
}

OWPromisedSpoolarchiveTransfer::~OWPromisedSpoolarchiveTransfer() {
    extractor_.reset();
    std::error_code ec;
    if (!destination_.empty())
        std::filesystem::remove_all(destination_, ec);
}

Dictionary OWPromisedSpoolarchiveTransfer::dictionary() const {
    return {{"name", name_}, {"client", client_}, {"archiveSize", archiveSize_},
            {"diskSpaceNeeded", diskSpaceNeeded_}};
}

void OWPromisedSpoolarchiveTransfer::supplyBytes(Data bytes, extractor::SupplyCompletion completion) {
    extractor_->supplyBytes(std::move(bytes), std::move(completion));
}

void OWPromisedSpoolarchiveTransfer::finishStreamWithCompletionBlock(extractor::FinishCompletion completion) {
    extractor_->finishStreamWithCompletionBlock(
        [name = name_, destination = destination_, completion = std::move(completion)](std::optional<Error> failed) {
            if (failed)
                return completion(failed);
            Error error;
            if (!OWInitiatingAppInstallCoordinator::fulfillAppAssetPromise(name, destination, &error))
                return completion(error);
            completion(std::nullopt);
        });
}

void OWPromisedSpoolarchiveTransfer::cancelForReason(const Error&, const std::function<void()>& completion) {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    if (completion)
        completion();
}

} // namespace platform::workspace
