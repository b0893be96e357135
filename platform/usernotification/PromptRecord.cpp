#include "platform/usernotification/PromptRecord.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/RecordFile.h"
#include "platform/log/Logger.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace platform::usernotification {

namespace {

const log::Logger& promptLog() {
    static const auto* logger = new log::Logger("com.velbin.usernotification", "record");
    return *logger;
}

// File locks order the processes; this orders the threads of one.
std::mutex& recordMutex() {
    static auto* m = new std::mutex;
    return *m;
}

RecordFile promptFile() {
    std::string path = promptDirectory() + "/prompts.plist";
    return RecordFile(path, path + ".lock");
}

RecordFile scriptFile() {
    std::string path = promptDirectory() + "/script.plist";
    return RecordFile(path, path + ".lock");
}

// A scripted entry: a name, or flags of which the low 32 bits are kept.
std::optional<uint32_t> scriptedResponse(const Value& entry) {
    if (entry.isInteger())
        return uint32_t(entry.asUInt());
    if (entry.isString())
        return responseNamed(entry.asString());
    return std::nullopt;
}

// The head of the script queue, taken; none when the queue is empty or broken.
std::optional<uint32_t> takeHead(Value& queue, bool* changed) {
    *changed = false;
    if (queue.isNull())
        return std::nullopt;
    if (!queue.isArray()) {
        promptLog().error("Scripted responses are no array; ignored");
        return std::nullopt;
    }
    Array& entries = queue.asArray();
    if (entries.empty())
        return std::nullopt;
    std::optional<uint32_t> response = scriptedResponse(entries.front());
    if (!response)
        promptLog().error("Scripted response %@ is not one; the alert waits", entries.front());
    entries.erase(entries.begin());
    *changed = true;
    return response;
}

Dictionary* promptIn(Value& record, uint64_t number) {
    if (!record.isArray() || number == 0 || number > record.asArray().size())
        return nullptr;
    Value& entry = record.asArray()[number - 1];
    return entry.isDictionary() ? &entry.asDictionary() : nullptr;
}

Error noSuchPrompt(uint64_t number) {
    return Error::posix(ENOENT, "no alert " + std::to_string(number));
}

} // namespace

std::string promptDirectory() {
    return DevicePath(kPromptDirectory);
}

Array recordedPrompts() {
    std::lock_guard guard(recordMutex());
    Value record = promptFile().read();
    return record.isArray() ? record.asArray() : Array{};
}

uint64_t recordPrompt(uint32_t flags, const Dictionary& dictionary) {
    std::lock_guard guard(recordMutex());
    uint64_t number = 0;
    // Under the script's lock throughout, so that concurrent creations take the scripted
    // responses in the order of their numbers.
    scriptFile().update([&](Value& queue) {
        bool taken = false;
        std::optional<uint32_t> scripted = takeHead(queue, &taken);
        uint64_t next = 0;
        bool written = promptFile().update([&](Value& record) {
            if (!record.isArray())
                record = Array{};
            next = record.asArray().size() + 1;
            Dictionary entry{{kNumberKey, next},
                             {kPidKey, int64_t(::getpid())},
                             {kFlagsKey, uint64_t(flags)},
                             {kDictionaryKey, dictionary}};
            if (scripted)
                entry[kResponseKey] = uint64_t(*scripted);
            record.asArray().push_back(std::move(entry));
            return true;
        });
        if (written)
            number = next;
        return taken && written;
    });
    return number;
}

Result<std::optional<uint32_t>> responseOf(uint64_t number) {
    std::lock_guard guard(recordMutex());
    Value record = promptFile().read();
    const Dictionary* entry = promptIn(record, number);
    if (!entry)
        return noSuchPrompt(number);
    auto it = entry->find(kResponseKey);
    if (it == entry->end() || !it->second.isInteger())
        return std::optional<uint32_t>();
    return std::optional<uint32_t>(uint32_t(it->second.asUInt()));
}

Status answerPrompt(uint64_t number, uint32_t response) {
    std::lock_guard guard(recordMutex());
    std::optional<Error> failure;
    bool written = promptFile().update([&](Value& record) {
        Dictionary* entry = promptIn(record, number);
        if (!entry) {
            failure = noSuchPrompt(number);
            return false;
        }
        if (entry->count(kResponseKey)) {
            failure = Error::posix(EALREADY, "alert " + std::to_string(number) + " was answered");
            return false;
        }
        (*entry)[kResponseKey] = uint64_t(response);
        return true;
    });
    if (failure)
        return *failure;
    if (!written)
        return Error::posix(EIO, "cannot write the alert record");
    return {};
}

Status scriptResponses(const Array& responses) {
    std::lock_guard guard(recordMutex());
    bool written = scriptFile().update([&](Value& queue) {
        queue = responses;
        return true;
    });
    return written ? Status() : Error::posix(EIO, "cannot write the scripted responses");
}

std::optional<uint32_t> responseNamed(const std::string& name) {
    struct Row {
        const char* name;
        uint32_t response;
    };
    static constexpr Row kResponses[] = {{"allow", 0}, {"deny", 1}, {"cancel", 3}};
    for (const Row& row : kResponses)
        if (name == row.name)
            return row.response;
    return std::nullopt;
}

} // namespace platform::usernotification
