#include "consent/sync/PRVDSyncSavedState.h"

#include "consent/PRVLog.h"
#include "consent/sync/PRVDSyncOverrideAccessAction.h"
#include "consent/sync/PRVDSyncUpdateAccessAction.h"
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"

namespace grantd {

namespace archiver = platform::archiver;

namespace {

constexpr const char* kSyncTypeKey = "SyncType";
constexpr const char* kSyncChangesKey = "SyncChanges";

const archiver::JXClass kSavedStateClasses[] = {
    archiver::kJXDictionary,
    archiver::kJXArray,
    archiver::kJXString,
    archiver::jxClass<PRVDSyncUpdateAccessAction>(),
    archiver::jxClass<PRVDSyncOverrideAccessAction>(),
};

archiver::ArchivedObject archived(const std::shared_ptr<platform::kz::KZChange>& change) {
    if (auto update = std::dynamic_pointer_cast<PRVDSyncUpdateAccessAction>(change))
        return archiver::ArchivedObject(update);
    if (auto override = std::dynamic_pointer_cast<PRVDSyncOverrideAccessAction>(change))
        return archiver::ArchivedObject(override);
    return {};
}

std::shared_ptr<platform::kz::KZChange> actionOf(const archiver::ArchivedObject& object) {
    if (auto update = object.objectAs<PRVDSyncUpdateAccessAction>())
        return update;
    return object.objectAs<PRVDSyncOverrideAccessAction>();
}

std::string describe(const archiver::ArchivedObject& object) {
    if (auto value = object.toValue())
        return value->description();
    std::string text = "{";
    for (const auto& [key, entry] : object.entries()) {
        text += key + " = ";
        if (auto value = entry.toValue())
            text += value->description();
        else
            text += "(" + std::to_string(entry.items().size()) + " items)";
        text += "; ";
    }
    return text + "}";
}

} // namespace

std::string PRVDSyncSavedState::pathInStorageRoot(const std::string& root) {
    return root + "/" + kFileName;
}

platform::Data PRVDSyncSavedState::encode(PRVDSyncType type, const Changes& changes) {
    archiver::ArchivedObject::Entries entries;
    if (type == PRVDSyncType::Delta) {
        archiver::ArchivedObject::Items items;
        for (const auto& change : changes)
            if (auto object = archived(change); !object.isNull())
                items.push_back(std::move(object));
        entries[kSyncTypeKey] = platform::Value("Delta");
        entries[kSyncChangesKey] = archiver::ArchivedObject(std::move(items));
    } else {
        entries[kSyncTypeKey] = platform::Value("Reset");
    }
    auto data = archiver::JXKeyedArchiver::archivedDataWithRootObject(
        archiver::ArchivedObject(std::move(entries)));
    return data ? *data : platform::Data();
}

platform::Result<PRVDSyncSavedState> PRVDSyncSavedState::decode(const platform::Data& data) {
    auto root = archiver::JXKeyedUnarchiver::unarchivedObjectOfClasses(kSavedStateClasses, data);
    if (!root)
        return root.error();
    if (root->kind() != archiver::ArchivedObject::Kind::Dictionary)
        return platform::Error(archiver::kJXArchiverErrorDomain, 4864);
    PRVDSyncSavedState state;
    state.description_ = describe(*root);
    const archiver::ArchivedObject* type = root->find(kSyncTypeKey);
    const platform::Value* name = type ? &type->value() : nullptr;
    if (name && name->isString() && name->asString() == "Reset") {
        state.kind_ = Kind::Reset;
    } else if (name && name->isString() && name->asString() == "Delta") {
        const archiver::ArchivedObject* changes = root->find(kSyncChangesKey);
        if (!changes || changes->kind() != archiver::ArchivedObject::Kind::Array) {
            state.kind_ = Kind::DeltaWithoutChanges;
            return state;
        }
        state.kind_ = Kind::Delta;
        for (const auto& item : changes->items()) {
            if (auto action = actionOf(item))
                state.changes_.push_back(action);
            else
                PRVSyncLog().error("Dropping a saved sync change that is not an access action.");
        }
    }
    return state;
}

} // namespace grantd
