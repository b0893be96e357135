/*
 * Holds two maps by uid, container mappings and home records, and keeps them in one binary
 * property list. load() fills both maps from the file, and save() writes both together, so a
 * change to either rewrites the whole state. Edits go through apply(), which saves only on a real
 * difference, while send() saves whenever it was given at least one item. Lookups answer from
 * memory and never touch the file.
 */
#include "platform/simkernel/server/SandboxState.h"

#include "platform/foundation/PropertyList.h"
#include "platform/sandbox/SandboxUserStateBuffer.h"

#include <cerrno>
#include <cstdlib>

namespace platform::simkernel {

namespace sb = platform::sandbox;

static std::map<uint32_t, Dictionary> byUid(const Value* value) {
    std::map<uint32_t, Dictionary> out;
    if (!value || !value->isDictionary())
        return out;
    for (const auto& [uid, entry] : value->asDictionary())
        if (entry.isDictionary())
            out[uint32_t(std::strtoul(uid.c_str(), nullptr, 10))] = entry.asDictionary();
    return out;
}

// Property list keys are text, so uid 501 becomes "501", which byUid turns back into a number.
// Users with an empty dictionary are left out of the file.
static Dictionary fromUid(const std::map<uint32_t, Dictionary>& entries) {
    Dictionary out;
    for (const auto& [uid, entry] : entries)
        if (!entry.empty())
            out[std::to_string(uid)] = entry;
    return out;
}

void SandboxState::load() {
    auto value = readPropertyListFile(file_);
    // Cleared before the value is checked, so a missing or unreadable file leaves nothing over
    // from an earlier load.
    tables_.clear();
    homes_.clear();
    if (!value || !value->isDictionary())
        return;
    tables_ = byUid(value->find("tables"));
    homes_ = byUid(value->find("homes"));
}

int SandboxState::save() const {
    Dictionary state{{"tables", fromUid(tables_)}, {"homes", fromUid(homes_)}};
    return writePropertyListFile(file_, state, PropertyListFormat::Binary, 0600).ok() ? 0 : EIO;
}

static void applyEdit(Dictionary& table, const SandboxState::Edit& edit) {
    std::string typeKey = std::to_string(edit.itemType);
    Value& slot = table[typeKey];
    if (!slot.isDictionary())
        slot = Dictionary{};
    Dictionary& items = slot.asDictionary();
    if (edit.path)
        items[edit.identifier] = *edit.path;
    else
        items.erase(edit.identifier);
    // Removing the last identifier of type 2 also drops the key "2". Otherwise an empty inner
    // dictionary would stay behind and make the table differ from its earlier copy in apply().
    if (items.empty())
        table.erase(typeKey);
}

// The file is written only when the edits, taken together, changed a table: a removal and
// the same mapping again (a cache read back) change nothing.
int SandboxState::apply(const std::vector<Edit>& edits) {
    // Copies each affected table once, before any edit runs, so that adding a mapping and removing
    // it again in the same call compares as unchanged.
    std::map<uint32_t, Dictionary> before;
    for (const Edit& edit : edits)
        if (!before.count(edit.uid))
            before[edit.uid] = table(edit.uid);
    for (const Edit& edit : edits)
        applyEdit(tables_[edit.uid], edit);
    bool changed = false;
    for (const auto& [uid, old] : before) {
        // applyEdit was handed tables_[uid], which creates an entry even for a removal from an
        // unknown user; the empty table is dropped again here.
        if (tables_[uid].empty())
            tables_.erase(uid);
        changed = changed || table(uid) != old;
    }
    return changed ? save() : 0;
}

std::optional<std::string> SandboxState::mapping(uint32_t uid, uint64_t itemType,
                                                 const std::string& identifier) const {
    auto table = tables_.find(uid);
    if (table == tables_.end())
        return std::nullopt;
    auto type = table->second.find(std::to_string(itemType));
    if (type == table->second.end())
        return std::nullopt;
    const Value* path = type->second.find(identifier);
    if (!path || !path->isString())
        return std::nullopt;
    return path->asString();
}

Dictionary SandboxState::table(uint32_t uid) const {
    auto it = tables_.find(uid);
    return it == tables_.end() ? Dictionary{} : it->second;
}

// One uid's items of a send, applied to what the kernel held for it.
static void applyHomeItems(Dictionary& state,
                           const std::vector<const SandboxState::HomeItem*>& items) {
    Array numbers;
    for (const auto* item : items) {
        numbers.push_back(Value(int64_t(item->item)));
        switch (item->item) {
        case sb::kUserStateItemRemoveHome:
            state.clear();
            break;
        case sb::kUserStateItemBootedInto:
            state["BootedInto"] = item->value;
            break;
        case sb::kUserStateItemHomeDir:
            state["HomeDir"] = item->value;
            break;
        case sb::kUserStateItemTmpDir:
            state["TmpDir"] = item->value;
            break;
        default:
            break;
        }
    }
    // Set after the loop because a remove-home item clears the whole state. The list replaces that
    // of the previous send and also names items the switch ignores, while the other keys last
    // until overwritten or cleared.
    state["Items"] = std::move(numbers);
}

int SandboxState::send(const std::vector<HomeItem>& items) {
    // Grouping keeps the order of items within a uid and makes "Items" cover the user's whole
    // send. The pointers refer into the caller's vector, which outlives this call.
    std::map<uint32_t, std::vector<const HomeItem*>> perUid;
    for (const HomeItem& item : items)
        perUid[item.uid].push_back(&item);
    for (const auto& [uid, mine] : perUid)
        applyHomeItems(homes_[uid], mine);
    return perUid.empty() ? 0 : save();
}

Dictionary SandboxState::home(uint32_t uid) const {
    auto it = homes_.find(uid);
    return it == homes_.end() ? Dictionary{} : it->second;
}

} // namespace platform::simkernel
