#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/prefs/PreferenceFile.h"

namespace platform::devinfo {

// The process's answers: testing answers over the current root's answers file over the
// defaults. Thread-safe.
class AnswerStore {
public:
    static AnswerStore& shared();

    std::optional<Value> copyAnswer(const std::string& key);
    Dictionary copyAll();
    void setTestingAnswer(const std::string& key, Value value);
    void resetTestingAnswers();

private:
    AnswerStore() = default;
    // The answers file of the root in use now; tests switch roots.
    prefs::PreferenceFile& answersFile();

    std::mutex mutex_;
    std::unique_ptr<prefs::PreferenceFile> file_;
    std::map<std::string, Value> testing_; // null: missing
};

} // namespace platform::devinfo
