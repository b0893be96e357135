#include "photoderivatives/SkyshotDerivativeGenerator.h"

#include "photoderivatives/SkyshotDerivativeGeneratorProtocol.h"
#include "photoderivatives/SkyshotImageResizer.h"
#include "photoderivatives/SkyshotLog.h"
#include "platform/tube/Row.h"

#include <cstdio>
#include <unistd.h>

namespace stillforge {

namespace tube = platform::tube;
using P = SkyshotDerivativeGeneratorProtocol;
using StatusReply = tube::OnceReply<int32_t>;
using URLReply = tube::OnceReply<std::optional<std::string>, tube::MaybeError>;

SkyshotDerivativeGenerator::SkyshotDerivativeGenerator(
    std::shared_ptr<const SkyshotAllowedRoots> roots)
    : roots_(std::move(roots)) {
    SkyshotLog::debug("Started SkyshotDerivativeGenerator");
}

size_t SkyshotDerivativeGenerator::singlePassExportItemsInProgressCount() const {
    std::lock_guard<std::mutex> lock(lock_);
    return singlePassExportItemsInProgress_.size();
}

// The generator lives as long as its connection's rows hold it.
tube::Service SkyshotDerivativeGenerator::makeService() {
    auto self = shared_from_this();
    const tube::RunOn here = tube::RunOn::connection();
    return tube::service<P>(
        tube::row<P::Status>(kSkyshotClientEntitlement, here,
                             [](const tube::Caller&, StatusReply reply) { reply(1); }),
        tube::row<P::Terminate>(kSkyshotClientEntitlement, here,
                                [](const tube::Caller&, StatusReply reply) {
                                    // The reply is written before the process goes; work in
                                    // flight on other connections is lost.
                                    reply(1);
                                    std::fflush(nullptr);
                                    ::_exit(0);
                                }),
        tube::row<P::ResizeImage>(
            kSkyshotClientEntitlement, here,
            [self](const tube::Caller&, std::string input, std::string destination,
                   platform::Dictionary options, URLReply reply) {
                auto error =
                    SkyshotImageResizer(*self->roots_)
                        .resize(input, destination, SkyshotRequestOptions(std::move(options)));
                reply(destination, error);
            }));
}

} // namespace stillforge
