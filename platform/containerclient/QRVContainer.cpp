/*
 * Turns calls on one container into command dictionaries for crated and the replies into values,
 * errors or a new object. Both lookups end in containerWithUUID, which builds the object and fills
 * its path and transient flag from a metadata reply. Later calls address the container through
 * target(), except the staging for deletion, which sends the same fields as arrays. The record is
 * a snapshot: once built, only a wipe among these methods rewrites it, by way of
 * QRVContainerManager.
 */
#include "platform/containerclient/QRVContainer.h"

#include <array>
#include <cstdio>

#include "platform/containerclient/ContainerManagerClient.h"
#include "platform/containerclient/QRVContainerManager.h"

namespace platform::containerclient {

namespace {

// One flag serves both isDataClass and isBundleClass, since a listed class is either the one or
// the other.
struct ClassRow {
    uint64_t containerClass;
    const char* className;
    bool data;
};

// The size is part of the type, so a ninth row does not compile until the count is raised. A
// number without a row has no class name and is neither a bundle nor a data class.
constexpr std::array<ClassRow, 8> kClasses = {{
    {1, "QRVAppContainer", false},
    {2, "QRVAppDataContainer", true},
    {3, "QRVAddonKitPluginContainer", false},
    {4, "QRVAddonKitPluginDataContainer", true},
    {5, "QRVVPNPluginContainer", false},
    {6, "QRVVPNPluginDataContainer", true},
    {7, "QRVSharedDataContainer", true},
    {8, "QRVFrameworkContainer", false},
}};

// The result points into the static table and so stays valid for the whole run. It is null for a
// number such as 0 or 9, and callers test for that before reading the row.
const ClassRow* rowFor(uint64_t containerClass) {
    for (const ClassRow& row : kClasses)
        if (row.containerClass == containerClass)
            return &row;
    return nullptr;
}

constexpr uint64_t kCommandCreateOrLookup = 0;
constexpr uint64_t kCommandStageForDelete = 3;
constexpr uint64_t kCommandSetInfoValue = 5;
constexpr uint64_t kCommandInfoValue = 6;
constexpr uint64_t kCommandMetadata = 7;
constexpr uint64_t kCommandRecreateStructure = 8;
constexpr uint64_t kCommandDiskUsage = 23;

// The command's code as the library's error; true on success.
bool succeeded(uint64_t code, Error* error) {
    if (code == kContainerErrorSuccess)
        return true;
    // Callers that got no reply body ignore the returned bool and call this only to have the error
    // filled in.
    setError(error, QRVError(code));
    return false;
}

} // namespace

Error QRVError(uint64_t code, const std::string& description) {
    if (description.empty()) {
        // The 24 characters of fixed text, at most 20 digits and the terminator take 45 bytes, so
        // this text is not cut.
        char text[64];
        std::snprintf(text, sizeof text, "Container manager error %llu",
                      static_cast<unsigned long long>(code));
        return Error::withDescription(kQRVErrorDomain, int64_t(code), text);
    }
    return Error::withDescription(kQRVErrorDomain, int64_t(code), description);
}

const char* QRVContainer::classNameForContentClass(uint64_t containerClass) {
    const ClassRow* row = rowFor(containerClass);
    return row ? row->className : nullptr;
}

bool QRVContainer::isBundleClass(uint64_t containerClass) {
    const ClassRow* row = rowFor(containerClass);
    // An unknown class gives false here and in isDataClass, so neither is the negation of the
    // other: 7 is data, 8 is a bundle, 9 is neither.
    return row && !row->data;
}

bool QRVContainer::isDataClass(uint64_t containerClass) {
    const ClassRow* row = rowFor(containerClass);
    return row && row->data;
}

std::shared_ptr<QRVContainer> QRVContainer::containerWithIdentifier(uint64_t containerClass,
                                                                    const std::string& identifier,
                                                                    Error* error) {
    return containerWithIdentifier(containerClass, identifier, false, nullptr, error);
}

std::shared_ptr<QRVContainer>
QRVContainer::containerWithIdentifier(uint64_t containerClass, const std::string& identifier,
                                      bool createIfNecessary, bool* existed, Error* error) {
    const uint64_t userId = userIdForContainerClass(containerClass);
    // Preset to a failure, so that the code does not read as success before sendCommand has
    // written one.
    uint64_t code = kContainerErrorNoReply;
    auto body = sendCommand({{"Command", kCommandCreateOrLookup},
                             {"ContainerClass", containerClass},
                             {"UserID", userId},
                             {"Identifier", identifier},
                             {"CreateIfNecessary", createIfNecessary}},
                            &code);
    if (!body) {
        succeeded(code, error);
        return nullptr;
    }
    // Written only once a reply has come; after a failed command the caller's variable keeps its
    // old value.
    if (existed)
        *existed = getOr<bool>(*body, "ReplyExisted", false);
    // The first reply only supplies the UUID; a second command fetches path and transient flag. If
    // that one fails the result is null, even where the first command has just made the container.
    return containerWithUUID(containerClass, identifier,
                             body->count("ReplyUUID") ? body->at("ReplyUUID") : Value(), error);
}

std::shared_ptr<QRVContainer> QRVContainer::containerWithUUID(uint64_t containerClass,
                                                              const std::string& identifier,
                                                              const Value& uuid, Error* error) {
    Record record{containerClass, identifier, uuid, userIdForContainerClass(containerClass), {},
                  false};
    // The object exists before crated has confirmed it because target() reads the record's fields.
    // On failure it is dropped here, so no caller gets an unconfirmed container.
    auto container = std::make_shared<QRVContainer>(std::move(record));
    uint64_t code = kContainerErrorNoReply;
    auto body = sendCommand(container->target(kCommandMetadata), &code);
    if (!body) {
        succeeded(code, error);
        return nullptr;
    }
    container->record_.path = getOr<std::string>(*body, "ReplyPath", std::string());
    container->record_.temporary = getOr<bool>(*body, "ReplyTransient", false);
    return container;
}

fs::FileURL QRVContainer::url() const {
    // The path is empty when the metadata reply carried no "ReplyPath"; callers then get a default
    // FileURL.
    if (record_.path.empty())
        return fs::FileURL();
    return fs::FileURL::fileURLWithPath(record_.path, true);
}

// The address shared by the commands on a single container. It is a new dictionary each time, so a
// caller can add its own keys before sending.
Dictionary QRVContainer::target(uint64_t command) const {
    return {{"Command", command},
            {"ContainerClass", record_.containerClass},
            {"UserID", record_.userId},
            {"UUID", record_.uuid},
            {"Identifier", record_.identifier}};
}

std::optional<Dictionary> QRVContainer::info() const {
    // The same command as in containerWithUUID, with a flag that asks for the dictionary too. No
    // code is collected, so the caller learns that it failed but not why.
    Dictionary request = target(kCommandMetadata);
    request["InfoDictRequested"] = true;
    auto body = sendCommand(std::move(request), nullptr);
    if (!body)
        return std::nullopt;
    const Dictionary* info = get<Dictionary>(*body, "ReplyInfoDictionary");
    // A reply without the dictionary becomes an empty one, which keeps nullopt for a failed
    // command.
    return info ? *info : Dictionary();
}

std::optional<Value> QRVContainer::infoValueForKey(const std::string& key, Error* error) const {
    Dictionary request = target(kCommandInfoValue);
    request["Key"] = key;
    uint64_t code = kContainerErrorNoReply;
    auto body = sendCommand(std::move(request), &code);
    if (!body) {
        succeeded(code, error);
        return std::nullopt;
    }
    auto it = body->find("ReplyInfoValue");
    // A missing value is not a failure: the optional is then set and holds a default Value, while
    // nullopt means the command itself failed.
    if (it == body->end())
        return Value();
    return it->second;
}

bool QRVContainer::setInfoValue(const Value* value, const std::string& key, Error* error) {
    Dictionary request = target(kCommandSetInfoValue);
    request["Key"] = key;
    // A null pointer and a null Value both ask for removal, which is sent by leaving "Value" out
    // of the request.
    if (value && !value->isNull())
        request["Value"] = *value;
    uint64_t code = kContainerErrorNoReply;
    // The reply body is of no interest here, so the code alone decides the result.
    sendCommand(std::move(request), &code);
    return succeeded(code, error);
}

bool QRVContainer::recreateDefaultStructureWithError(Error* error) {
    uint64_t code = kContainerErrorNoReply;
    sendCommand(target(kCommandRecreateStructure), &code);
    return succeeded(code, error);
}

void QRVContainer::destroyContainerWithCompletion(const QRVCompletion& completion) {
    uint64_t code = kContainerErrorNoReply;
    // This command takes arrays in place of target()'s single fields, so the one container goes
    // out as arrays of one element.
    sendCommand({{"Command", kCommandStageForDelete},
                 {"ContainerClassesArray", Array{Value(record_.containerClass)}},
                 {"UUIDsArray", Array{record_.uuid}},
                 {"UserIDsArray", Array{Value(record_.userId)}},
                 {"IdentifiersArray", Array{Value(record_.identifier)}}},
                &code);
    if (!completion)
        return;
    if (code == kContainerErrorSuccess)
        completion(std::nullopt);
    else
        completion(QRVError(code));
}

bool QRVContainer::wipeAllMyContainerContent(Error* error) {
    if (!isDataContainer()) {
        char text[256];
        // snprintf stops at 255 characters, so a long identifier can push the user id out of the
        // message.
        std::snprintf(text, sizeof text,
                      "Can't wipe container non-data container of type: %llu, identifier: %s, "
                      "userId: %llu",
                      static_cast<unsigned long long>(record_.containerClass),
                      record_.identifier.c_str(), static_cast<unsigned long long>(record_.userId));
        setError(error, QRVError(kContainerErrorInvalidArguments, text));
        return false;
    }
    auto& manager = QRVContainerManager::defaultManager();
    bool existed = false;
    auto fresh = manager.temporaryContainerWithContentClass(record_.containerClass,
                                                            record_.identifier, &existed, error);
    if (!fresh)
        return false;
    // Requires that a shared_ptr already owns this object, as the factories arrange; otherwise
    // shared_from_this throws std::bad_weak_ptr.
    auto self = shared_from_this();
    if (!manager.replaceContainer(self, fresh, error, nullptr))
        return false;
    // Done last, so a failed step leaves the record as it was. By now replaceContainer has tried
    // to refresh the fresh record, so the path taken over is the live one where that read worked.
    // A url() or uuid() fetched before the wipe may be stale.
    record_ = fresh->record();
    return true;
}

uint64_t QRVContainer::diskUsageWithError(Error* error) const {
    uint64_t code = kContainerErrorNoReply;
    auto body = sendCommand(target(kCommandDiskUsage), &code);
    if (!body) {
        succeeded(code, error);
        // Zero also comes back for a reply without a size, so the number alone does not reveal a
        // failure.
        return 0;
    }
    return getOr<uint64_t>(*body, "ReplyDiskUsage", 0);
}

std::string QRVContainer::description() const {
    // className() is null for an unlisted class, and appending a null pointer to a string is
    // undefined, hence the fallback name.
    return std::string("<") + (className() ? className() : "QRVContainer") +
           " identifier=" + record_.identifier + " class=" +
           std::to_string(record_.containerClass) + " path=" + record_.path + ">";
}

} // namespace platform::containerclient
