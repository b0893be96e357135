#include "platform/simkernel/SandboxKernelCalls.h"

#include "platform/simkernel/SimKernelChannel.h"
#include "platform/simkernel/SimKernelProtocol.h"

#include <cerrno>

namespace platform::simkernel {

namespace proto = protocol;

// The request's errno, or EIO when the kernel cannot be reached.
static int errnoRequest(Dictionary message, Dictionary* reply = nullptr) {
    auto result = SimKernelChannel::shared().request(std::move(message));
    if (!result)
        return EIO;
    int error = int(replyInt(*result, proto::kErrno, EIO));
    if (reply)
        *reply = std::move(*result);
    return error;
}

int sandboxApplyEdits(const std::vector<SandboxEdit>& edits) {
    Array items;
    items.reserve(edits.size());
    for (const SandboxEdit& edit : edits) {
        Dictionary entry{{proto::kUid, int64_t(edit.uid)},
                         {proto::kType, uint64_t(edit.itemType)},
                         {proto::kIdentifier, edit.identifier}};
        if (edit.path)
            entry[proto::kPath] = *edit.path;
        items.push_back(std::move(entry));
    }
    return errnoRequest({{proto::kOp, proto::kOpSandboxSet}, {proto::kItems, std::move(items)}});
}

std::optional<std::string> sandboxMapping(uint32_t uid, uint64_t itemType,
                                          const std::string& identifier) {
    Dictionary reply;
    if (errnoRequest({{proto::kOp, proto::kOpSandboxGet},
                      {proto::kUid, int64_t(uid)},
                      {proto::kType, uint64_t(itemType)},
                      {proto::kIdentifier, identifier}},
                     &reply) != 0)
        return std::nullopt;
    const std::string* path = get<std::string>(reply, proto::kValue);
    return path ? std::optional<std::string>(*path) : std::nullopt;
}

static Dictionary dictionaryRequest(const char* op, uint32_t uid) {
    Dictionary reply;
    if (errnoRequest({{proto::kOp, op}, {proto::kUid, int64_t(uid)}}, &reply) != 0)
        return {};
    const Dictionary* value = get<Dictionary>(reply, proto::kValue);
    return value ? *value : Dictionary{};
}

Dictionary sandboxTable(uint32_t uid) {
    return dictionaryRequest(proto::kOpSandboxGet, uid);
}

int sandboxSendHomeItems(const std::vector<SandboxHomeItem>& items) {
    Array entries;
    for (const SandboxHomeItem& item : items) {
        Dictionary entry{{proto::kUid, int64_t(item.uid)}, {proto::kType, uint64_t(item.item)}};
        if (!item.value.isNull())
            entry[proto::kValue] = item.value;
        entries.push_back(std::move(entry));
    }
    return errnoRequest({{proto::kOp, proto::kOpSandboxSend}, {proto::kItems, std::move(entries)}});
}

Dictionary sandboxHome(uint32_t uid) {
    return dictionaryRequest(proto::kOpSandboxHome, uid);
}

} // namespace platform::simkernel
