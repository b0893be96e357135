// The service's import requests and the suspension of imports for higher-priority clients.
#include "platform/log/Format.h"
#include "platform/medialib/SVLog.h"
#include "platform/mediaservices/JTRTUBETransaction.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "songlibrary/Daemon/service/SVDSongvaultService.h"
#include "songlibrary/Daemon/service/SVWriterError.h"

namespace songvaultd {

namespace {

const platform::log::Logger& serviceLog() {
    return platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryGeneral);
}

} // namespace

// Starts the idle timer once imports are suspended; performImport resets it when a new import is
// asked for.
void SVDSongvaultService::suspendImportsFor(const char* what) {
    serviceLog().notice("Suspending current import operations for higher priority %{public}@.",
                        std::string(what));
    importManager_->suspendImportOperations();
    idleTimer_.start();
}

void SVDSongvaultService::sendImportProgress(const ClientPtr& client,
                                             const platform::Uuid& identifier, float progress) {
    // Progress is best effort: without a connected client it is dropped, and the empty handler
    // ignores a failed delivery.
    if (!client || !client->connection())
        return;
    platform::tube::Proxy<SVSongvaultClientProtocol>(client->connection())
        .call<SVSongvaultClientProtocol::ImportProgress>(identifier, double(progress),
                                                         [](const platform::Error&) {});
}

// Admits the library path, makes its folders, has the database validated and then hands an import
// to the manager, whose completion carries the answer. Validation reports through a callback, so
// what is needed afterwards is captured by value. Each way out answers, and once keepAlive exists
// it is ended there as well.
void SVDSongvaultService::performImport(const platform::medialib::SV3DatabaseImportRef& request,
                                        uint64_t source, const platform::Uuid& identifier,
                                        ImportReply reply) {
    idleTimer_.reset();
    auto client = currentTUBEClient();
    // Held by a shared pointer so that the validation callback and the completion nested in it can
    // both reach the one reply.
    auto answer = std::make_shared<ImportReply>(std::move(reply));
    // A null request ends up without a path as well, so past the check below request can be
    // dereferenced.
    auto hostPath = request ? mediaLibraryPath_.admit(request->libraryPath) : std::nullopt;
    if (!hostPath) {
        serviceLog().error("Refusing an import for %{public}@ at %{public}@", client->description(),
                           request ? request->libraryPath : std::string("(null)"));
        (*answer)(
            false,
            writerErrorWithCode(SVWriterErrorBadRequest, SVWriterWords::kPathOutsideMediaLibrary),
            platform::Value());
        return;
    }
    auto keepAlive = std::make_shared<platform::mediaservices::JTRTUBETransaction>(
        platform::log::format("Database import into library at path: %@", request->libraryPath));
    mediaLibraryPath_.makeFoldersFor(request->libraryPath);
    // The callbacks hold the service weakly, so a pending validation or a running import does not
    // keep it alive through them.
    std::weak_ptr<SVDSongvaultService> weak = weak_from_this();
    validateDatabaseAtPath(
        *hostPath, false,
        [weak, client, request, source, identifier, hostPath, answer,
         keepAlive](bool ok, const platform::tube::MaybeError& error) {
            // The lock also keeps the service alive to the end of this callback, which uses its
            // members.
            auto self = weak.lock();
            if (!ok || !self) {
                serviceLog().error("Database validation failed. Aborting database import.");
                (*answer)(false, error, platform::Value());
                // Ended after the answer, in this branch as in the completion below, so that the
                // transaction covers the reply.
                keepAlive->end();
                return;
            }
            auto import = SVDServiceDatabaseImport::initWithDatabaseImport(
                *request, self->songvaultForPath(*hostPath), self->writer_.get(), client);
            import->setMediaRoot(self->environment_.mediaRoot);
            serviceLog().notice("Performing import: %{public}@", request->libraryPath);
            self->importManager_->performImport(
                import, source,
                [weak, client, identifier](float progress) {
                    // Progress that comes after the service is gone is dropped.
                    if (auto service = weak.lock())
                        service->sendImportProgress(client, identifier, progress);
                },
                [answer, keepAlive](bool success, const platform::tube::MaybeError& failure,
                                    const platform::Value& data) {
                    (*answer)(success, failure, data);
                    keepAlive->end();
                });
        });
}

void SVDSongvaultService::cancelImportOperation(uint64_t source, SuccessReply reply) {
    serviceLog().notice("Cancelling operations for import source %lu",
                        static_cast<unsigned long>(source));
    // Shared ownership keeps the closure below copyable even if the reply itself is not.
    auto answer = std::make_shared<SuccessReply>(std::move(reply));
    importManager_->cancelImportOperationsForSource(
        source,
        [answer](bool ok, const platform::tube::MaybeError& error) { (*answer)(ok, error); });
}

} // namespace songvaultd
