/*
 * Translates sandbox messages into calls on the shared sandbox state and answers each with an
 * errno value, 0 for success. The two changing requests parse their item array completely through
 * itemsOf before touching the state, so a malformed entry refuses the request with nothing
 * applied. The two reading requests need a valid uid and add what they found under the value key.
 */
#include "platform/simkernel/SimKernelProtocol.h"
#include "platform/simkernel/server/SimKernelServer.h"
#include "platform/tube/Message.h"

#include <cerrno>
#include <cstdint>

// The sandbox's user-state requests: the container mappings crated sets and the home records
// the session code sends. Only privileged processes change or read them.
namespace platform::simkernel {

namespace proto = protocol;

static Dictionary errnoReply(int error) {
    return {{proto::kErrno, int64_t(error)}};
}

static std::optional<uint32_t> uidOf(const Dictionary& d) {
    // Read as a signed 64-bit number so that -1 or 4294967296 is refused instead of wrapping to
    // another user's uid.
    auto uid = get<int64_t>(d, proto::kUid);
    if (!uid || *uid < 0 || *uid > int64_t(UINT32_MAX))
        return std::nullopt;
    return uint32_t(*uid);
}

static std::optional<SandboxState::Edit> editOf(const Dictionary& d) {
    auto uid = uidOf(d);
    auto type = get<uint64_t>(d, proto::kType);
    const std::string* identifier = get<std::string>(d, proto::kIdentifier);
    const std::string* path = get<std::string>(d, proto::kPath);
    // A missing path means removal, so a path of the wrong type has to be refused here; otherwise
    // it would look absent and delete the mapping.
    if (!uid || !type || !identifier || (d.count(proto::kPath) && !path))
        return std::nullopt;
    SandboxState::Edit edit{*uid, *type, *identifier, std::nullopt};
    if (path)
        edit.path = *path;
    return edit;
}

static std::optional<SandboxState::HomeItem> homeItemOf(const Dictionary& d) {
    auto uid = uidOf(d);
    auto type = get<uint64_t>(d, proto::kType);
    if (!uid || !type)
        return std::nullopt;
    auto value = d.find(proto::kValue);
    // The value may be missing, since a remove-home item does not use one; an empty Value then
    // stands in its place.
    return SandboxState::HomeItem{*uid, *type, value == d.end() ? Value() : value->second};
}

// Every entry of the request's item array read by `read`; none when one is malformed.
template <typename Item, typename Read>
static std::optional<std::vector<Item>> itemsOf(const tube::Message& m, Read read) {
    const Value* items = m.find(proto::kItems);
    if (!items || !items->isArray())
        return std::nullopt;
    // An empty array is valid and yields an empty list, for which both apply() and send() return 0
    // without writing the file.
    std::vector<Item> out;
    for (const Value& entry : items->asArray()) {
        if (!entry.isDictionary())
            return std::nullopt;
        auto item = read(entry.asDictionary());
        if (!item)
            return std::nullopt;
        out.push_back(std::move(*item));
    }
    return out;
}

void SimKernelServer::sandboxSet(const tube::Message& m, const Respond& respond) {
    auto edits = itemsOf<SandboxState::Edit>(m, editOf);
    if (!edits)
        return respond(errnoReply(EINVAL));
    // The reply goes out after apply() has returned, so a failed write of the state file reaches
    // the caller as EIO.
    respond(errnoReply(state_->sandbox().apply(*edits)));
}

// With a type and an identifier, the one mapping (absent when none); else the whole table.
void SimKernelServer::sandboxGet(const tube::Message& m, const Respond& respond) {
    auto uid = uidOf(m.body());
    if (!uid)
        return respond(errnoReply(EINVAL));
    Dictionary body = errnoReply(0);
    auto type = get<int64_t>(m.body(), proto::kType);
    const std::string* identifier = get<std::string>(m.body(), proto::kIdentifier);
    // Giving just one of type and identifier also selects the whole table.
    if (!type || !identifier) {
        body[proto::kValue] = state_->sandbox().table(*uid);
        return respond(body);
    }
    // A mapping that does not exist is not an error: the reply carries errno 0 and no value, which
    // is how the caller tells the cases apart.
    if (auto path = state_->sandbox().mapping(*uid, uint64_t(*type), *identifier))
        body[proto::kValue] = *path;
    respond(body);
}

void SimKernelServer::sandboxSend(const tube::Message& m, const Respond& respond) {
    auto items = itemsOf<SandboxState::HomeItem>(m, homeItemOf);
    if (!items)
        return respond(errnoReply(EINVAL));
    respond(errnoReply(state_->sandbox().send(*items)));
}

void SimKernelServer::sandboxHome(const tube::Message& m, const Respond& respond) {
    auto uid = uidOf(m.body());
    if (!uid)
        return respond(errnoReply(EINVAL));
    Dictionary body = errnoReply(0);
    // A user without a home record gets an empty dictionary, so here the value is present in every
    // successful reply.
    body[proto::kValue] = state_->sandbox().home(*uid);
    respond(body);
}

} // namespace platform::simkernel
