#include "platform/devinfo/AnswerStore.h"

#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"

namespace platform::devinfo {

AnswerStore& AnswerStore::shared() {
    static auto* store = new AnswerStore;
    return *store;
}

prefs::PreferenceFile& AnswerStore::answersFile() {
    std::string path = DevicePath(kAnswersPath);
    if (!file_ || file_->path() != path)
        file_ = std::make_unique<prefs::PreferenceFile>(path);
    return *file_;
}

std::optional<Value> AnswerStore::copyAnswer(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (auto t = testing_.find(key); t != testing_.end())
        return t->second.isNull() ? std::nullopt : std::optional<Value>(t->second);
    if (Value v = answersFile().copyValue(key); !v.isNull())
        return v;
    const auto& defaults = defaultAnswers();
    if (auto d = defaults.find(key); d != defaults.end())
        return d->second;
    return std::nullopt;
}

Dictionary AnswerStore::copyAll() {
    std::lock_guard lock(mutex_);
    Dictionary all = defaultAnswers();
    for (auto& [key, value] : answersFile().copyAll())
        all[key] = std::move(value);
    for (const auto& [key, value] : testing_) {
        if (value.isNull())
            all.erase(key);
        else
            all[key] = value;
    }
    return all;
}

void AnswerStore::setTestingAnswer(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    testing_[key] = std::move(value);
}

void AnswerStore::resetTestingAnswers() {
    std::lock_guard lock(mutex_);
    testing_.clear();
}

} // namespace platform::devinfo
