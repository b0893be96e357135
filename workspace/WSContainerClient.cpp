#include "workspace/WSContainerClient.h"

#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Message.h"

namespace workspaced {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kServiceName = "com.velbin.crated";

enum Command : uint64_t {
    kCreateOrLookup = 0,
    kContainersForClass = 1,
    kReplace = 2,
    kStageForDelete = 3,
    kRecreateDefaultStructure = 8,
    kDelete = 10,
    kDeleteContent = 12,
    kGroupContainerPaths = 13,
    kProcessCodeSigningInfo = 18,
    kInvalidateCodeSigningInfo = 20,
    kSetDataProtection = 21,
};

Dictionary containerKeys(Command command, const WSContainer& c, const std::string& identifier) {
    // crated finds the container by identifier, class, user and whether it is temporary.
    return Dictionary{{"Command", uint64_t(command)}, {"ContainerClass", c.containerClass},
                      {"UserID", uint64_t(c.userId)}, {"UUID", c.uuid},
                      {"Identifier", identifier},     {"Transient", c.transient}};
}

void setCode(uint64_t* out, uint64_t code) {
    if (out)
        *out = code;
}

} // namespace

std::optional<Dictionary> WSContainerClient::request(Dictionary message, uint64_t* code) {
    auto connection = platform::tube::Connection::create(kServiceName);
    connection->setEventHandler([](const platform::tube::Event&) {});
    connection->resume();
    platform::tube::Event event = connection->sendWithReplySync(std::move(message));
    connection->cancel();
    if (event.isError()) {
        setCode(code, kNoReply);
        return std::nullopt;
    }
    Dictionary body = event.message().body();
    const uint64_t result = platform::getOr<uint64_t>(body, "ReplyError", kNoReply);
    setCode(code, result);
    if (result != kSuccess)
        return std::nullopt;
    return body;
}

static std::optional<WSContainer> containerFrom(const std::optional<Dictionary>& body,
                                                uint64_t containerClass, uint32_t user,
                                                uint64_t* code) {
    if (!body)
        return std::nullopt;
    const platform::Uuid* uuid = platform::get<platform::Uuid>(*body, "ReplyUUID");
    const std::string* path = platform::get<std::string>(*body, "ReplyPath");
    if (!uuid || !path) {
        setCode(code, WSContainerClient::kNoReply);
        return std::nullopt;
    }
    return WSContainer{*uuid, *path, containerClass, user,
                       platform::getOr<bool>(*body, "ReplyExisted", false)};
}

std::optional<WSContainer> WSContainerClient::create(const std::string& identifier,
                                                     uint64_t containerClass, uint32_t user,
                                                     bool transient, uint64_t* code) {
    auto body = request({{"Command", uint64_t(kCreateOrLookup)},
                         {"ContainerClass", containerClass},
                         {"UserID", uint64_t(user)},
                         {"Identifier", identifier},
                         {"CreateIfNecessary", true},
                         {"Transient", transient}},
                        code);
    auto made = containerFrom(body, containerClass, user, code);
    if (made)
        made->transient = transient;
    return made;
}

std::optional<WSContainer> WSContainerClient::lookup(const std::string& identifier,
                                                     uint64_t containerClass, uint32_t user,
                                                     uint64_t* code) {
    auto body = request({{"Command", uint64_t(kCreateOrLookup)},
                         {"ContainerClass", containerClass},
                         {"UserID", uint64_t(user)},
                         {"Identifier", identifier}},
                        code);
    return containerFrom(body, containerClass, user, code);
}

std::optional<std::vector<std::pair<std::string, platform::Uuid>>>
WSContainerClient::containersOfClass(uint64_t containerClass, uint32_t user, bool transient,
                                     uint64_t* code) {
    auto body = request({{"Command", uint64_t(kContainersForClass)},
                         {"ContainerClass", containerClass},
                         {"UserID", uint64_t(user)},
                         {"Transient", transient}},
                        code);
    if (!body)
        return std::nullopt;
    const Array ids = platform::getOr<Array>(*body, "ReplyIdsArray", Array{});
    const Array uuids = platform::getOr<Array>(*body, "ReplyUUIDsArray", Array{});
    std::vector<std::pair<std::string, platform::Uuid>> out;
    for (size_t i = 0; i < ids.size() && i < uuids.size(); ++i)
        if (ids[i].isString() && uuids[i].isUuid())
            out.emplace_back(ids[i].asString(), uuids[i].asUuid());
    return out;
}

uint64_t WSContainerClient::promote(const WSContainer& temporary, const std::string& identifier,
                                    const std::optional<WSContainer>& old) {
    Dictionary message{{"Command", uint64_t(kReplace)},
                       {"NewContainerUUID", temporary.uuid},
                       {"NewContainerClass", temporary.containerClass},
                       {"NewContainerUserID", uint64_t(temporary.userId)},
                       {"NewIdentifier", identifier}};
    if (old) {
        message["OldContainerUUID"] = old->uuid;
        message["OldContainerClass"] = old->containerClass;
        message["OldContainerUserID"] = uint64_t(old->userId);
        message["OldIdentifier"] = identifier;
    }
    uint64_t code = kNoReply;
    request(std::move(message), &code);
    return code;
}

uint64_t WSContainerClient::stageForDeletion(const WSContainer& c, const std::string& identifier) {
    uint64_t code = kNoReply;
    request({{"Command", uint64_t(kStageForDelete)},
             {"ContainerClassesArray", Array{Value(c.containerClass)}},
             {"UUIDsArray", Array{Value(c.uuid)}},
             {"UserIDsArray", Array{Value(uint64_t(c.userId))}},
             {"IdentifiersArray", Array{Value(identifier)}}},
            &code);
    return code;
}

uint64_t WSContainerClient::deleteContainer(const WSContainer& c, const std::string& identifier) {
    uint64_t code = kNoReply;
    request(containerKeys(kDelete, c, identifier), &code);
    return code;
}

uint64_t WSContainerClient::deleteContent(const WSContainer& c, const std::string& identifier) {
    uint64_t code = kNoReply;
    request(containerKeys(kDeleteContent, c, identifier), &code);
    return code;
}

uint64_t WSContainerClient::recreateDefaultStructure(const WSContainer& c,
                                                     const std::string& identifier) {
    uint64_t code = kNoReply;
    request(containerKeys(kRecreateDefaultStructure, c, identifier), &code);
    return code;
}

uint64_t WSContainerClient::processCodeSigningInfo(const std::string& identifier,
                                                   const Dictionary& info,
                                                   const Dictionary& options) {
    uint64_t code = kNoReply;
    request({{"Command", uint64_t(kProcessCodeSigningInfo)},
             {"Identifier", identifier},
             {"CodeSigningInfo", info},
             {"OptionsDictionary", options}},
            &code);
    return code;
}

uint64_t WSContainerClient::invalidateCodeSigningInfo() {
    uint64_t code = kNoReply;
    request({{"Command", uint64_t(kInvalidateCodeSigningInfo)}}, &code);
    return code;
}

uint64_t WSContainerClient::setDataProtection(const std::string& identifier,
                                              uint64_t containerClass, int64_t protectionClass,
                                              bool isThirdParty) {
    uint64_t code = kNoReply;
    request({{"Command", uint64_t(kSetDataProtection)},
             {"ContainerClass", containerClass},
             {"UserID", uint64_t(kMobileUser)},
             {"Identifier", identifier},
             {"DataProtectionClass", protectionClass},
             {"IsThirdParty", isThirdParty},
             {"RetryIfLocked", false}},
            &code);
    return code;
}

std::optional<Dictionary> WSContainerClient::groupContainers(const std::string& identifier,
                                                             uint64_t* code) {
    auto body = request({{"Command", uint64_t(kGroupContainerPaths)},
                         {"UserID", uint64_t(kMobileUser)},
                         {"Identifier", identifier}},
                        code);
    if (!body)
        return std::nullopt;
    return platform::getOr<Dictionary>(*body, "ReplyGroupContainerDict", Dictionary{});
}

} // namespace workspaced
