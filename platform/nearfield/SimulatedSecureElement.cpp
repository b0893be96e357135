#include "platform/nearfield/SimulatedSecureElement.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sys/stat.h>

namespace platform::nearfield {

namespace {

constexpr size_t kDataLength = 11;
constexpr size_t kSlotCount = 10;
constexpr size_t kUpdateByte = 10;

// Status words the simulated element answers beyond success.
constexpr uint32_t kStatusSecurity = 0x6982;   // wrong token
constexpr uint32_t kStatusConditions = 0x6985; // slot not in the needed state
constexpr uint32_t kStatusBlocked = 0x6983;    // derive counter used up
constexpr uint32_t kStatusBadSlot = 0x6A86;

int64_t number(const Dictionary& d, const char* key, int64_t fallback) {
    auto it = d.find(key);
    return it != d.end() && it->second.isNumber() ? it->second.asInt() : fallback;
}

bool flag(const Dictionary& d, const char* key, bool fallback) {
    auto it = d.find(key);
    return it != d.end() && it->second.isNumber() ? it->second.asBool() : fallback;
}

std::string text(const Dictionary& d, const char* key, const char* fallback) {
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? it->second.asString() : fallback;
}

Dictionary& child(Dictionary& d, const char* key) {
    Value& v = d[key];
    if (!v.isDictionary())
        v = Value(Dictionary{});
    return v.asDictionary();
}

Data elementData(Dictionary& state) {
    Value& v = state["Data"];
    if (!v.isData() || v.asData().size() != kDataLength)
        v = Value(Data(kDataLength, kElementSlotFree));
    return v.asData();
}

Data sha256(const Data& in) {
    Data out(SHA256_DIGEST_LENGTH);
    SHA256(in.data(), in.size(), out.data());
    return out;
}

Data hmac(const Data& key, const Data& message) {
    Data out(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), message.data(), message.size(), out.data(),
         &length);
    out.resize(length);
    return out;
}

// A secret and a token from the generation counter: repeatable from one run to the next.
Data derivedBytes(int64_t generation, uint8_t slot, char kind, size_t length) {
    Data seed = {uint8_t(kind), slot};
    for (int i = 0; i < 8; ++i)
        seed.push_back(uint8_t(uint64_t(generation) >> (8 * i)));
    Data digest = sha256(seed);
    digest.resize(length);
    return digest;
}

std::optional<ElementResult> injectedFailure(Dictionary& state, const char* name) {
    Dictionary& failures = child(state, "Failures");
    auto it = failures.find(name);
    if (it == failures.end() || !it->second.isDictionary())
        return std::nullopt;
    Dictionary& f = it->second.asDictionary();
    int64_t remaining = number(f, "Remaining", -1);
    if (remaining == 0)
        return std::nullopt;
    if (remaining > 0)
        f["Remaining"] = Value(remaining - 1);
    return ElementResult{uint32_t(number(f, "Error", 0)),
                         uint32_t(number(f, "Status", kStatusConditions))};
}

uint32_t bumpWrites(Dictionary& state) {
    int64_t count = number(state, "WriteCount", 0) + 1;
    state["WriteCount"] = Value(count);
    return uint32_t(count);
}

Dictionary* slotRecord(Dictionary& state, uint8_t slot) {
    Dictionary& slots = child(state, "Slots");
    auto it = slots.find(std::to_string(slot));
    return it != slots.end() && it->second.isDictionary() ? &it->second.asDictionary() : nullptr;
}

bool tokenMatches(const Dictionary* record, const Data* token) {
    if (!record || !token)
        return false;
    auto it = record->find("Token");
    return it != record->end() && it->second.isData() && it->second.asData() == *token;
}

class SimulatedSession : public KWRunekeepSession {
public:
    explicit SimulatedSession(std::shared_ptr<SimulatedSecureElement> element)
        : element_(std::move(element)) {}

    void endSession() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ended_)
            return;
        ended_ = true;
        Dictionary state = element_->load();
        state["SessionsEnded"] = Value(number(state, "SessionsEnded", 0) + 1);
        element_->save(state);
    }

    ElementResult allocateSlot(uint8_t slot, uint8_t authorizingUser, const Data* token,
                               Data* outToken, uint32_t* outWriteCount) override {
        return element_->request("allocateSlot", [&](Dictionary& state) {
            if (slot >= kSlotCount)
                return ElementResult{0, kStatusBadSlot};
            if (authorizingUser != kElementSlotFree &&
                !tokenMatches(slotRecord(state, authorizingUser), token))
                return ElementResult{0, kStatusSecurity};
            int64_t generation = number(state, "Generation", 0) + 1;
            state["Generation"] = Value(generation);
            Data t = derivedBytes(generation, slot, 'T', 16);
            child(state, "Slots")[std::to_string(slot)] =
                Value(Dictionary{{"Secret", Value(derivedBytes(generation, slot, 'S', 32))},
                                 {"Token", Value(t)},
                                 {"Counter", Value(0)}});
            Data data = elementData(state);
            data[slot] = authorizingUser == kElementSlotFree ? 0x01 : authorizingUser;
            state["Data"] = Value(data);
            if (outToken)
                *outToken = t;
            if (outWriteCount)
                *outWriteCount = bumpWrites(state);
            return ElementResult{};
        });
    }

    ElementResult derive(uint8_t slot, const Data& userHash, Data* outData,
                         uint32_t* outWriteCount) override {
        return element_->request("derive", [&](Dictionary& state) {
            Dictionary* record = slotRecord(state, slot);
            if (!record)
                return ElementResult{0, kStatusConditions};
            int64_t counter = number(*record, "Counter", 0);
            if (counter >= kSimulatedDeriveLimit)
                return ElementResult{0, kStatusBlocked};
            (*record)["Counter"] = Value(counter + 1);
            Data message = userHash;
            if (flag(state, "DeriveDrift", false))
                message.push_back(uint8_t(number(state, "WriteCount", 0)));
            auto secret = record->find("Secret");
            Data key = secret != record->end() && secret->second.isData() ? secret->second.asData()
                                                                          : Data{};
            if (outData)
                *outData = hmac(key, message);
            uint32_t writes = bumpWrites(state);
            if (outWriteCount)
                *outWriteCount = writes;
            return ElementResult{};
        });
    }

    ElementResult resetCounter(uint8_t slot, const Data& userToken,
                               uint32_t* outWriteCount) override {
        return element_->request("resetCounter", [&](Dictionary& state) {
            Dictionary* record = slotRecord(state, slot);
            if (!tokenMatches(record, &userToken))
                return ElementResult{0, kStatusSecurity};
            (*record)["Counter"] = Value(0);
            uint32_t writes = bumpWrites(state);
            if (outWriteCount)
                *outWriteCount = writes;
            return ElementResult{};
        });
    }

    ElementResult authorizeUpdate(bool authorize, uint8_t slotIndex, const Data* userToken,
                                  uint32_t* outWriteCount) override {
        return element_->request("authorizeUpdate", [&](Dictionary& state) {
            Data data = elementData(state);
            if (authorize && !tokenMatches(slotRecord(state, slotIndex), userToken))
                return ElementResult{0, kStatusSecurity};
            data[kUpdateByte] = authorize ? slotIndex : kElementSlotFree;
            state["Data"] = Value(data);
            uint32_t writes = bumpWrites(state);
            if (outWriteCount)
                *outWriteCount = writes;
            return ElementResult{};
        });
    }

    ElementResult deleteSlot(uint8_t slot, uint32_t* outWriteCount) override {
        return element_->request("deleteSlot", [&](Dictionary& state) {
            if (slot >= kSlotCount)
                return ElementResult{0, kStatusBadSlot};
            child(state, "Slots").erase(std::to_string(slot));
            Data data = elementData(state);
            data[slot] = kElementSlotFree;
            if (data[kUpdateByte] == slot)
                data[kUpdateByte] = kElementSlotFree;
            state["Data"] = Value(data);
            uint32_t writes = bumpWrites(state);
            if (outWriteCount)
                *outWriteCount = writes;
            return ElementResult{};
        });
    }

    ElementResult getData(bool, Data* outData, uint32_t* outWriteLimit,
                          uint32_t* outWriteCount) override {
        return element_->request("getData", [&](Dictionary& state) {
            if (outData)
                *outData = elementData(state);
            if (outWriteLimit)
                *outWriteLimit = uint32_t(number(state, "WriteLimit", kSimulatedDefaultWriteLimit));
            if (outWriteCount)
                *outWriteCount = uint32_t(number(state, "WriteCount", 0));
            return ElementResult{};
        });
    }

private:
    std::shared_ptr<SimulatedSecureElement> element_;
    std::mutex mutex_;
    bool ended_ = false;
};

} // namespace

SimulatedSecureElement::SimulatedSecureElement(std::string stateFile)
    : stateFile_(std::move(stateFile)) {}

Dictionary SimulatedSecureElement::load() {
    auto value = readPropertyListFile(stateFile_);
    return value.ok() && value->isDictionary() ? value->asDictionary() : Dictionary{};
}

void SimulatedSecureElement::save(const Dictionary& state) {
    (void)writePropertyListFile(stateFile_, Value(state), PropertyListFormat::Xml);
}

ElementResult
SimulatedSecureElement::request(const char* name,
                                const std::function<ElementResult(Dictionary& state)>& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    Dictionary state = load();
    Dictionary& calls = child(state, "Calls");
    calls[name] = Value(number(calls, name, 0) + 1);
    auto failure = injectedFailure(state, name);
    ElementResult result = failure ? *failure : body(state);
    save(state);
    return result;
}

std::shared_ptr<KWRunekeepSession>
SimulatedSecureElement::startRuneKeepSession(SessionCompletion done) {
    std::shared_ptr<KWRunekeepSession> session;
    std::optional<std::string> error;
    bool hang = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Dictionary state = load();
        std::string mode = text(state, "Sessions", "open");
        int64_t failures = number(state, "SessionFailures", 0);
        hang = mode == "hang";
        if (mode == "refuse") {
            error = "session refused by the element";
        } else if (failures > 0) {
            state["SessionFailures"] = Value(failures - 1);
            error = "session start failed";
        } else {
            session = std::make_shared<SimulatedSession>(shared_from_this());
            if (!hang)
                state["SessionsStarted"] = Value(number(state, "SessionsStarted", 0) + 1);
        }
        save(state);
    }
    if (hang)
        return session;
    dispatch::globalQueue()->async(
        [done, session, error] { done(error ? nullptr : session, error); });
    return session;
}

bool SimulatedSecureElement::preWarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    return flag(load(), "PreWarm", true);
}

bool SimulatedSecureElement::secureElementBootHistory(std::vector<uint64_t>* history) {
    std::lock_guard<std::mutex> lock(mutex_);
    Dictionary state = load();
    if (!history)
        return false;
    history->clear();
    auto it = state.find("BootHistory");
    if (it == state.end() || !it->second.isArray())
        return true;
    for (const Value& v : it->second.asArray())
        if (v.isNumber())
            history->push_back(v.asUInt());
    return true;
}

uint64_t SimulatedSecureElement::sequenceCounter() {
    std::lock_guard<std::mutex> lock(mutex_);
    return uint64_t(number(load(), "SequenceCounter", 0));
}

bool SimulatedSecureElement::install(const std::string& hostRoot, const Dictionary& state) {
    std::string dir = hostRoot + kSimulatedElementDirectory;
    ::mkdir((hostRoot + "/.sim").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    Dictionary initial{{"Data", Value(Data(kDataLength, kElementSlotFree))},
                       {"WriteLimit", Value(int64_t(kSimulatedDefaultWriteLimit))},
                       {"WriteCount", Value(0)}};
    for (const auto& [key, value] : state)
        initial[key] = value;
    return writePropertyListFile(hostRoot + kSimulatedElementFile, Value(initial),
                                 PropertyListFormat::Xml)
        .ok();
}

bool SimulatedSecureElement::update(const std::string& hostRoot, const Dictionary& changes) {
    Dictionary state = readState(hostRoot);
    for (const auto& [key, value] : changes) {
        if (value.isNull())
            state.erase(key);
        else
            state[key] = value;
    }
    return writePropertyListFile(hostRoot + kSimulatedElementFile, Value(state),
                                 PropertyListFormat::Xml)
        .ok();
}

Dictionary SimulatedSecureElement::readState(const std::string& hostRoot) {
    auto value = readPropertyListFile(hostRoot + kSimulatedElementFile);
    return value.ok() && value->isDictionary() ? value->asDictionary() : Dictionary{};
}

} // namespace platform::nearfield
