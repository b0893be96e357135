// The service's database operation request: the gate, then the writer's queues.
#include "platform/log/Format.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "platform/medialib/SVLog.h"
#include "platform/mediaservices/JTRTUBETransaction.h"
#include "songlibrary/Daemon/service/SVDSongvaultService.h"

namespace songvaultd {

namespace medialib = platform::medialib;
using platform::mediaservices::JTRTUBETransaction;

// Admits the path, then passes the request through two hops: validation, then the update queue,
// where the writer takes it. A request that names a transaction skips the first hop. The reply
// goes out on whichever way the request ends: from admittedPath on refusal, from the validation
// callback on failure, or from the writer's completion.
void SVDSongvaultService::performDatabaseOperation(uint64_t type,
                                                   std::optional<platform::Dictionary> attributes,
                                                   std::optional<platform::Dictionary> options,
                                                   SuccessReply reply) {
    const auto& log = medialib::SVLogForCategory(medialib::SVLogCategoryGeneral);
    auto client = currentTUBEClient();
    platform::Dictionary given = options.value_or(platform::Dictionary{});
    const auto* path =
        platform::get<std::string>(given, medialib::SVDatabaseOperationOptionDatabasePathKey);
    bool exists = false;
    auto hostPath = admittedPath(path ? std::optional<std::string>(*path) : std::nullopt,
                                 "a database operation", reply, &exists);
    // The refusal has already been answered, so a reply here would be a second one.
    if (!hostPath)
        return;
    // A writing operation of some priority stops the imports that hold up its transaction.
    const bool suspendImports =
        platform::getOr<uint64_t>(given, medialib::SVDatabaseOperationOptionPriorityLevelKey, 0) !=
            0 &&
        !platform::getOr<bool>(given, medialib::SVDatabaseOperationOptionReadOnlyKey, false) &&
        importManager_->operationsCount() > 0;
    idleTimer_.reset();
    auto keepAlive = std::make_shared<JTRTUBETransaction>(
        platform::log::format("Database operation of type %lu", (unsigned long)type));
    // Moved only now, because admittedPath above needs the reply to refuse with. It is shared from
    // here on, since both the work and the failure branch of the validation hold it.
    auto answer = std::make_shared<SuccessReply>(std::move(reply));
    // Good for one run only, as it moves the attributes out on the way to the update queue.
    // Holding self keeps the service alive until the writer has been called.
    auto work = [self = shared_from_this(), type, client, hostPath = *hostPath,
                 attributes = std::move(attributes), given, answer, keepAlive,
                 suspendImports]() mutable {
        self->environment_.queues.update->async([self, type, client, hostPath,
                                                 attributes = std::move(attributes), given, answer,
                                                 keepAlive, suspendImports]() mutable {
            // Waits for the imports to stop: here, off the caller's queue.
            if (suspendImports)
                self->suspendImportsFor("database operation");
            self->writer_->performDatabaseOperation(
                type, self->songvaultForPath(hostPath), std::move(attributes), std::move(given),
                client, [answer, keepAlive](bool ok, const std::optional<platform::Error>& error) {
                    (*answer)(ok, error ? platform::tube::MaybeError(*error)
                                        : platform::tube::MaybeError());
                    // Ended after the reply, so the keep-alive covers the whole operation. The
                    // failure branch below keeps the same order.
                    keepAlive->end();
                });
        });
    };
    // The key's presence alone decides, not its value. The folder step below is passed over too,
    // but the work still goes through the update queue.
    if (given.count(medialib::SVDatabaseOperationOptionTransactionIdentifierKey))
        return work();
    log.notice("Validating database before performing operation of type %lu", (unsigned long)type);
    // Done before validation is asked for, and only when admission saw no file. The flag is not
    // refreshed, so validation is then given false.
    if (!exists)
        mediaLibraryPath_.makeFoldersFor(*path);
    validateDatabaseAtPath(
        *hostPath, false,
        [work = std::move(work), answer, keepAlive,
         &log](bool ok, const platform::tube::MaybeError& error) mutable {
            if (ok)
                return work();
            log.error("Validation failed! Operation not enqueued. %{public}@", error);
            (*answer)(false, error);
            keepAlive->end();
        },
        exists);
}

} // namespace songvaultd
