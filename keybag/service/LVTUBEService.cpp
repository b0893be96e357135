#include "keybag/service/LVTUBEService.h"

#include "keybag/daemon/LVQueues.h"
#include "keybag/front/LVLog.h"
#include "keybag/service/LVOperations.h"
#include "keybag/service/LVSecretPage.h"
#include "platform/daemon/Daemon.h"
#include "platform/tube/Caller.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ErrorCoding.h"
#include "platform/tube/RunOn.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace lockvaultd {

namespace {

using platform::Array;
using platform::Value;

// A secret's handle and length, as the selector's argument positions give them.
struct SecretArgument {
    size_t handle;
    size_t length;
};

std::vector<SecretArgument> secretArguments(const LVTUBEOperation& operation) {
    std::vector<SecretArgument> secrets;
    for (size_t i = 0; operation.arguments[i]; ++i) {
        if (operation.arguments[i] == 'f')
            secrets.push_back({i, i + 1});
    }
    return secrets;
}

std::string operationName(const LVTUBEOperation& operation) {
    std::string selector = operation.selector;
    return selector.substr(0, selector.find(':'));
}

const char* readFailureText(size_t secretCount, size_t index) {
    if (secretCount == 1)
        return "Failed to retrieve Passcode";
    return index == 0 ? "Failed to retrieve oldpasscode" : "Failed to retrieve newpasscode";
}

// A length the slot cannot hold, negative or past 32 bits included.
bool lengthFits(const Value& value, uint32_t* length) {
    if (value.isInt() && (value.asInt() < 0 || value.asInt() > int64_t(LVSecretPage::kSlotSize)))
        return false;
    if (value.isUInt() && value.asUInt() > LVSecretPage::kSlotSize)
        return false;
    *length = static_cast<uint32_t>(value.isInt() ? value.asInt() : value.asUInt());
    return true;
}

Value defaultValue(char letter) {
    return letter == 'i' ? Value(0) : letter == 'b' ? Value(false) : Value();
}

LVCaller callerOf(const std::shared_ptr<platform::tube::Connection>& connection) {
    LVCaller caller;
    if (!connection)
        return caller;
    caller.pid = connection->processIdentifier();
    caller.uid = connection->effectiveUserIdentifier();
    caller.persona = connection->personaId();
    caller.peer = connection->peer();
    return caller;
}

// Secrets are read, the page is kept until the work is done.
struct Served {
    LVOperationRequest request;
    std::unique_ptr<LVSecretPage> page;
};

// Reads the operation's secrets into a page; 0 or the code to answer with.
int readSecrets(const LVTUBEOperation& operation, Served& served) {
    const bool session = lv_tube_uses_session_codes(operation.number);
    const std::string name = operationName(operation);
    auto secrets = secretArguments(operation);
    const Array& args = served.request.arguments;
    uint32_t lengths[LVSecretPage::kSlots] = {0, 0};
    for (size_t i = 0; i < secrets.size() && i < LVSecretPage::kSlots; ++i) {
        if (!lengthFits(args[secrets[i].length], &lengths[i])) {
            lockvaultd_log(name.c_str(), "%s", readFailureText(secrets.size(), i));
            return session ? EIO : EINVAL;
        }
    }
    served.page = LVSecretPage::reserve();
    if (!served.page) {
        lockvaultd_log(name.c_str(), "FAILED to allocate VM");
        return session ? EPERM : ENOMEM;
    }
    LVSecret* slots[LVSecretPage::kSlots] = {&served.request.oldSecret, &served.request.newSecret};
    for (size_t i = 0; i < secrets.size() && i < LVSecretPage::kSlots; ++i) {
        if (lengths[i] == 0)
            continue;
        const Value& handle = args[secrets[i].handle];
        int fd = handle.isFd() ? handle.asFd().get() : -1;
        uint8_t* slot = served.page->slot(static_cast<int>(i));
        if (fd < 0 || retrievePasscodeFromFileHandle(fd, lengths[i], slot) != 0) {
            lockvaultd_log(name.c_str(), "%s", readFailureText(secrets.size(), i));
            served.page.reset();
            return session ? EIO : EINVAL;
        }
        *slots[i] = LVSecret{slot, lengths[i]};
    }
    return 0;
}

// Where the row's work runs: the platform's queue hop, from the row's queue.
platform::tube::RunOn runOnFor(LVTUBEQueue kind) {
    using platform::tube::RunOn;
    const LVQueues& queues = lv_queues();
    switch (kind) {
    case LVTUBEQueue::PasscodeSync:
        return RunOn::wait(queues.passcode);
    case LVTUBEQueue::PasscodeAsync:
        return RunOn(queues.passcode);
    case LVTUBEQueue::Database:
        return RunOn::wait(queues.database);
    case LVTUBEQueue::UserSession:
        return RunOn::wait(queues.userSession);
    case LVTUBEQueue::SecureElement:
        return RunOn::wait(queues.secureElement);
    case LVTUBEQueue::Connection:
        break;
    }
    return RunOn::connection();
}

} // namespace

Array lv_tube_reply(const LVTUBEOperation& operation, const LVOperationResult& result) {
    Array reply;
    const std::string letters = operation.reply;
    for (size_t i = 0; i + 1 < letters.size(); ++i) {
        const char letter = letters[i];
        bool fits = i < result.values.size() &&
                    platform::tube::Interface::matches(
                        letter == 'i'   ? platform::tube::Param(platform::tube::ArgType::Integer)
                        : letter == 'b' ? platform::tube::Param(platform::tube::ArgType::Bool)
                                        : platform::tube::Param(platform::tube::ArgType::Any),
                        result.values[i]);
        reply.push_back(fits ? result.values[i] : defaultValue(letter));
    }
    if (result.error == 0)
        reply.push_back(Value());
    else
        reply.push_back(platform::tube::errorToValue(
            platform::Error(platform::kPOSIXErrorDomain, result.error)));
    return reply;
}

std::shared_ptr<platform::tube::ExportedObject> LVTUBEService::exportedObject() {
    std::map<std::string, platform::tube::ExportedObject::Handler> handlers;
    for (const auto& operation : lv_tube_operations()) {
        const LVTUBEOperation* row = &operation;
        handlers[operation.selector] = [this, row](const Array& arguments,
                                                   platform::tube::ReplyCallback reply) {
            serve(*row, arguments, std::move(reply));
        };
    }
    return std::make_shared<platform::tube::ExportedObject>(std::move(handlers));
}

bool LVTUBEService::remoteProcessHasEntitlement(const char* name) {
    auto connection = platform::tube::Connection::current();
    return connection && platform::tube::Caller::of(connection).isEntitled(name);
}

void LVTUBEService::serve(const LVTUBEOperation& operation, const Array& arguments,
                          platform::tube::ReplyCallback reply) {
    const std::string name = operationName(operation);
    const bool logEnds = lv_tube_logs_start_and_end(operation.number);
    auto answer = [&operation, name, logEnds, reply](LVOperationResult result) {
        if (logEnds)
            lockvaultd_log(name.c_str(), "End");
        reply(lv_tube_reply(operation, result));
    };
    if (logEnds)
        lockvaultd_log(name.c_str(), "Start");
    if (operation.entitlement && !remoteProcessHasEntitlement(operation.entitlement)) {
        if (logEnds)
            lockvaultd_log(name.c_str(), "Entitlement failure");
        answer({{}, EPERM});
        return;
    }
    auto served = std::make_shared<Served>();
    served->request.arguments = arguments;
    served->request.caller = callerOf(platform::tube::Connection::current());
    served->request.environment = env_;
    if (!secretArguments(operation).empty()) {
        if (int code = readSecrets(operation, *served)) {
            answer({{}, code});
            return;
        }
    }
    // The page goes (zeroed) with the last reference, once the work has answered.
    auto done = [served, answer](LVOperationResult result) mutable {
        served->page.reset();
        answer(std::move(result));
    };
    ops::Work* work = operation.work;
    runOnFor(operation.queue).run([work, served, done] { work(served->request, done); });
}

void lv_serve_keybag(platform::daemon::Daemon& daemon, const LVEnvironment& env) {
    auto service = std::make_shared<LVTUBEService>(env);
    daemon.serve(kLVTUBEServiceName,
                 [service, object = service->exportedObject()](
                     const std::shared_ptr<platform::tube::Connection>& connection) {
                     connection->setExportedInterface(lv_tube_interface());
                     connection->setExportedObject(object);
                     return true;
                 });
}

} // namespace lockvaultd
