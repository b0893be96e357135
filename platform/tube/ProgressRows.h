#pragma once

#include "platform/foundation/JXProgress.h"
#include "platform/tube/ProgressEndpoint.h"
#include "platform/tube/ProgressPublisher.h"
#include "platform/tube/Row.h"

#include <memory>
#include <utility>

namespace platform::tube {

// The row of a progress endpoint. The handler takes the caller, the typed arguments and the
// OnceReply, as any row's, and returns the progress the caller follows (null: none):
//   tube::progressRow<P::MakeGIF>(nullptr, queue,
//       [](const Caller&, std::string in, std::string out, Reply reply) { return progress; });
template <class E, class F> Row<E> progressRow(const char* entitlement, RunOn where, F handler) {
    return row<E>(
        entitlement, std::move(where),
        [handler = std::move(handler)](const Caller& caller, int64_t token, auto&&... rest) {
            std::shared_ptr<JXProgress> progress =
                handler(caller, std::forward<decltype(rest)>(rest)...);
            ProgressPublisher::shared().publish(caller.connection, token, std::move(progress));
        });
}

// The two rows every protocol with progress endpoints serves.
inline Row<ProgressUpdate> progressUpdateRow() {
    return row<ProgressUpdate>(nullptr, RunOn::connection(),
                               [](const Caller& caller, int64_t token, int64_t afterVersion,
                                  ProgressPublisher::UpdateReply reply) {
                                   ProgressPublisher::shared().poll(caller.connection, token,
                                                                    afterVersion, std::move(reply));
                               });
}

inline Row<ProgressCancel> progressCancelRow() {
    return row<ProgressCancel>(nullptr, RunOn::connection(),
                               [](const Caller& caller, int64_t token) {
                                   ProgressPublisher::shared().cancel(caller.connection, token);
                               });
}

} // namespace platform::tube
