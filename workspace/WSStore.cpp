#include "workspace/WSStore.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/workspace/RNKeys.h"
#include "workspace/WSLog.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace workspaced {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kUUIDKey = "KnowledgeUUID";
constexpr const char* kSequenceKey = "SequenceNumber";
constexpr const char* kApplicationsKey = "Applications";
constexpr const char* kPlaceholdersKey = "Placeholders";
constexpr const char* kProgressKey = "Progress";
constexpr const char* kOpenedURLsKey = "OpenedURLs";
constexpr const char* kCoordinatorsKey = "Coordinators";
// Opened URLs are kept for tests to read, the last few only.
constexpr size_t kOpenedURLLimit = 64;

const Dictionary* find(const Dictionary& table, const std::string& id) {
    return platform::get<Dictionary>(table, id);
}

} // namespace

WSStore::WSStore(std::string path) : path_(std::move(path)), uuid_(platform::Uuid::random()) {}

void WSStore::load() {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        startOver("no store yet");
        return;
    }
    auto read = platform::readPropertyListFile(path_);
    const Dictionary* top = read && read->isDictionary() ? &read->asDictionary() : nullptr;
    const std::string* uuidText = top ? platform::get<std::string>(*top, kUUIDKey) : nullptr;
    auto uuid = uuidText ? platform::Uuid::parse(*uuidText) : std::nullopt;
    const Dictionary* apps = top ? platform::get<Dictionary>(*top, kApplicationsKey) : nullptr;
    const Dictionary* placeholders =
        top ? platform::get<Dictionary>(*top, kPlaceholdersKey) : nullptr;
    if (!uuid || !apps || !placeholders) {
        const std::string aside = path_ + ".corrupt";
        std::filesystem::rename(path_, aside, ec);
        wsLog().error(
            "The registry store at %{public}s is unreadable; kept as %{public}s and rebuilt", path_,
            aside);
        corruptionFound_ = true;
        startOver("rebuilt after corruption");
        return;
    }
    uuid_ = *uuid;
    sequence_ = platform::getOr<uint64_t>(*top, kSequenceKey, 0);
    applications_ = *apps;
    placeholders_ = *placeholders;
    // Progress lives in its own file; a store written before that keeps it inside.
    progress_ = platform::getOr<Dictionary>(*top, kProgressKey, Dictionary{});
    if (std::filesystem::exists(progressPath(), ec)) {
        auto kept = platform::readPropertyListFile(progressPath());
        if (kept && kept->isDictionary())
            progress_ =
                platform::getOr<Dictionary>(kept->asDictionary(), kProgressKey, Dictionary{});
    }
    openedURLs_ = platform::getOr<Array>(*top, kOpenedURLsKey, Array{});
    coordinators_ = platform::getOr<Dictionary>(*top, kCoordinatorsKey, Dictionary{});
}

void WSStore::startOver(const std::string& why) {
    uuid_ = platform::Uuid::random();
    sequence_ = 0;
    applications_.clear();
    placeholders_.clear();
    progress_.clear();
    openedURLs_.clear();
    coordinators_.clear();
    if (!save() || !saveProgress())
        wsLog().error("Could not write a new registry store (%{public}s)", why);
    else
        wsLog().notice("New registry store %{public}s (%{public}s)", uuid_.string(), why);
}

platform::Uuid WSStore::rebuild() {
    uuid_ = platform::Uuid::random();
    if (!save())
        wsLog().error("Could not write the rebuilt registry store");
    wsLog().notice("Registry store rebuilt under %{public}s", uuid_.string());
    return uuid_;
}

const Dictionary* WSStore::application(const std::string& id) const {
    return find(applications_, id);
}
const Dictionary* WSStore::placeholder(const std::string& id) const {
    return find(placeholders_, id);
}
const Dictionary* WSStore::progress(const std::string& id) const {
    return find(progress_, id);
}

bool WSStore::putApplication(const std::string& id, Dictionary record) {
    return change(applications_, id, std::move(record));
}
bool WSStore::putPlaceholder(const std::string& id, Dictionary record) {
    return change(placeholders_, id, std::move(record));
}
bool WSStore::removeApplication(const std::string& id) {
    return change(applications_, id, std::nullopt);
}
bool WSStore::removePlaceholder(const std::string& id) {
    const bool hadProgress = progress_.erase(id) > 0;
    if (!change(placeholders_, id, std::nullopt))
        return false;
    // Progress left for a placeholder that is gone is never read; dropping it is tidiness.
    if (hadProgress)
        saveProgress();
    return true;
}

bool WSStore::change(Dictionary& table, const std::string& id, std::optional<Dictionary> record) {
    std::optional<Value> before;
    if (auto it = table.find(id); it != table.end())
        before = it->second;
    const uint64_t sequenceBefore = sequence_;
    ++sequence_;
    if (record) {
        (*record)[platform::workspace::record::sequenceNumber] = sequence_;
        table[id] = std::move(*record);
    } else {
        table.erase(id);
    }
    if (save())
        return true;
    sequence_ = sequenceBefore;
    if (before)
        table[id] = *before;
    else
        table.erase(id);
    return false;
}

bool WSStore::putProgress(const std::string& id, Dictionary progress) {
    progress_[id] = std::move(progress);
    return saveProgress();
}

// Kept only once saved: an entry the file cannot hold must not stop every later save.
bool WSStore::appendOpenedURL(Dictionary entry) {
    Array before = openedURLs_;
    openedURLs_.push_back(std::move(entry));
    if (openedURLs_.size() > kOpenedURLLimit)
        openedURLs_.erase(openedURLs_.begin());
    if (save())
        return true;
    openedURLs_ = std::move(before);
    return false;
}

bool WSStore::putCoordinator(const std::string& id, Dictionary coordinator) {
    coordinators_[id] = std::move(coordinator);
    return save();
}

bool WSStore::save() {
    if (int injected = platform::simkernel::takeFault(kSaveFault)) {
        wsLog().error("Could not write %{public}s: error %d", path_, injected);
        return false;
    }
    Dictionary top{{kUUIDKey, uuid_.string()},        {kSequenceKey, sequence_},
                   {kApplicationsKey, applications_}, {kPlaceholdersKey, placeholders_},
                   {kOpenedURLsKey, openedURLs_},     {kCoordinatorsKey, coordinators_}};
    auto bytes = platform::writeBinaryPropertyList(Value(std::move(top)));
    if (!bytes) {
        wsLog().error("Could not write %{public}s: %{public}@", path_, bytes.error());
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    auto written = platform::writeFileAtomically(
        path_, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), 0600);
    if (!written)
        wsLog().error("Could not write %{public}s: %{public}@", path_, written.error());
    return bool(written);
}

bool WSStore::saveProgress() {
    auto bytes = platform::writeBinaryPropertyList(Value(Dictionary{{kProgressKey, progress_}}));
    if (!bytes)
        return false;
    auto written = platform::writeFileAtomically(
        progressPath(),
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), 0600);
    if (!written)
        wsLog().error("Could not write %{public}s: %{public}@", progressPath(), written.error());
    return bool(written);
}

} // namespace workspaced
