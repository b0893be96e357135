#include "connectivity/daemon/TQDFakePayloadInjector.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "connectivity/protobuf/TQDPayloadSendType.h"
#include "connectivity/protobuf/TQDProtoApplicationContext.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Uuid.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/hop/HOPConstants.h"
#include "platform/sandbox/UserDirectory.h"
#include "platform/tetherlink/TQDProtoUserInfoTransfer.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/tetherlink/TQNames.h"
#include "platform/tetherlink/TQSessionUserInfoTransfer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace connectivity {

namespace {

using platform::Data;
using platform::Error;
using platform::hop::HOPMessageContext;
using platform::hop::HOPProtobuf;

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// Copies what is left to read of `in` into `out`.
bool copyAll(int in, int out) {
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(out, buffer.data(), size_t(n)))
            return false;
    }
}

} // namespace

TQDFakePayloadInjector::TQDFakePayloadInjector(Target target, std::string temporaryDirectory)
    : target_(std::move(target)), temporaryDirectory_(std::move(temporaryDirectory)) {}

std::string TQDFakePayloadInjector::processTemporaryDirectory() {
    char buffer[4096];
    size_t n = platform::sandbox::confstr(platform::sandbox::_CS_VELBIN_USER_TEMP_DIR, buffer, sizeof buffer);
    return n > 0 && n <= sizeof buffer ? std::string(buffer) : std::string("/tmp/");
}

HOPMessageContext TQDFakePayloadInjector::contextFor(const std::string& subService, const std::string& identifier) const {
    HOPMessageContext context;
    context.fromID = platform::hop::HOPDefaultPairedDevice;
    context.serviceIdentifier = subService;
    context.outgoingResponseIdentifier = identifier;
    return context;
}

void TQDFakePayloadInjector::fakeIncomingPayload(const std::string& subService, const std::string& type,
                                                 const std::optional<Data>& clientData,
                                                 const std::optional<std::string>& resource,
                                                 const std::optional<std::string>& token, pid_t pid,
                                                 const ErrorHandler& completion) {
    const std::string identifier = platform::Uuid::random().string();
    const HOPMessageContext context = contextFor(subService, identifier);
    if (type == "file") {
        platform::Dictionary metadata{{"t", int64_t(1)}};
        if (clientData)
            metadata["u"] = *clientData;
        return completion(deliverClientResource(resource.value_or(""), token.value_or(""), pid, metadata, context));
    }
    if (type == "userinfo")
        return completion(deliverUserInfo(clientData, identifier, context));
    if (type == "complication") {
        platform::tetherlink::TQDProtoUserInfoTransfer transfer;
        transfer.setVersion(1);
        if (clientData)
            transfer.setClientData(*clientData);
        transfer.setTransferIdentifier(identifier);
        target_.incomingProtobuf(HOPProtobuf{uint16_t(TQDPayloadSendType::UserInfoComplication), transfer.data(), false},
                                 context);
        return completion(std::nullopt);
    }
    if (type == "appcontext") {
        TQDProtoApplicationContext applicationContext;
        applicationContext.setVersion(1);
        if (clientData)
            applicationContext.setClientData(*clientData);
        target_.incomingProtobuf(
            HOPProtobuf{uint16_t(TQDPayloadSendType::ApplicationContext), applicationContext.data(), false}, context);
        return completion(std::nullopt);
    }
    daemonLog().error("unsupported fake protobuf type: %{public}@", type);
    completion(Error::posix(EINVAL));
}

std::optional<Error>
TQDFakePayloadInjector::deliverClientResource(const std::string& path, const std::string& token,
                                              pid_t pid, const platform::Dictionary& metadata,
                                              const HOPMessageContext& context) {
    using namespace platform::tetherlink;
    // Opened once and checked against the token, so the copy is of the file the token names.
    platform::FileDescriptor in;
    const int64_t handle = TQOpenFileAndConsumeSandboxTokenForProcessID(path, token, pid, &in);
    if (handle < 1)
        return Error::posix(EACCES);
    // The token lets the daemon read the file, not take it away from its owner: the copy goes
    // on, the way a received resource goes from the spool.
    auto copy = writeUniqueFile(in.get(), nullptr);
    TQReleaseSandboxExtension(handle);
    if (!copy)
        return copy.error();
    target_.incomingResource(*copy, metadata, context);
    return std::nullopt;
}

std::optional<Error> TQDFakePayloadInjector::deliverUserInfo(const std::optional<Data>& clientData,
                                                             const std::string& identifier,
                                                             const HOPMessageContext& context) {
    auto transfer = platform::tetherlink::TQSessionUserInfoTransfer::initWithTranferIdentifier(identifier, std::nullopt,
                                                                                              false);
    Error error;
    if (!clientData || !transfer->updateUserInfoData(*clientData, &error))
        return clientData ? error : Error::posix(EINVAL);
    transfer->setTransferIdentifier(identifier);
    const Data wireData = transfer->protobufData();
    auto file = writeUniqueFile(-1, &wireData);
    if (!file) {
        daemonLog().error("failed to persist wireData with error: %{public}@", file.error().description());
        return file.error();
    }
    // The daemon's own file: no token of the client's can name it.
    target_.incomingResource(*file, platform::Dictionary{{"t", int64_t(2)}}, context);
    return std::nullopt;
}

platform::Result<std::string> TQDFakePayloadInjector::writeUniqueFile(int fd, const Data* data) const {
    std::string path = temporaryDirectory_ + platform::tetherlink::TQUserInfoTransferWireDataFileName + ".XXXXXX";
    platform::FileDescriptor out(::mkstemp(path.data()));
    if (out.get() < 0)
        return Error::posix(errno);
    const bool written = data ? writeAll(out.get(), data->data(), data->size()) : copyAll(fd, out.get());
    if (!written || platform::fs::setProtectionClass(out.get(), platform::fs::kProtectionClassC) != 0 ||
        ::fsync(out.get()) != 0) {
        const int saved = errno ? errno : EIO;
        ::unlink(path.c_str());
        return Error::posix(saved);
    }
    return path;
}

} // namespace connectivity
