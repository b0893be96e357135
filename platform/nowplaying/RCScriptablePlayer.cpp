#include "platform/nowplaying/RCScriptablePlayer.h"

#include <dlfcn.h>

namespace platform::nowplaying {

namespace {

std::optional<std::vector<int64_t>> integers(const Value* v) {
    if (!v || !v->isArray())
        return std::nullopt;
    std::vector<int64_t> out;
    for (const auto& e : v->asArray()) {
        if (!e.isInteger())
            return std::nullopt;
        out.push_back(e.asInt());
    }
    return out;
}

} // namespace

RCScriptablePlayer& RCScriptablePlayer::shared() {
    static auto* player = [] {
        using HostPlayer = void* (*)();
        if (auto host = reinterpret_cast<HostPlayer>(::dlsym(RTLD_DEFAULT, kRCHostPlayerSymbol)))
            return static_cast<RCScriptablePlayer*>(host());
        return new RCScriptablePlayer;
    }();
    return *player;
}

std::optional<RCScriptablePlayer::Script> RCScriptablePlayer::parse(const Dictionary& d) {
    Script s;
    auto supported = integers(get<Value>(d, "supportedCommands"));
    const Value* statuses = get<Value>(d, "statuses");
    const Value* info = get<Value>(d, "info");
    const Value* code = get<Value>(d, "infoErrorCode");
    const Value* fails = get<Value>(d, "representationFails");
    if ((d.contains("supportedCommands") && !supported) || (statuses && !statuses->isArray()) ||
        (info && !info->isDictionary()) || (code && !code->isInteger()) ||
        (fails && !fails->isBool()))
        return std::nullopt;
    for (int64_t c : supported.value_or(std::vector<int64_t>{}))
        s.supported.push_back(uint32_t(c));
    for (const auto& row : statuses ? statuses->asArray() : Array{}) {
        const Dictionary* r = row.getIf<Dictionary>();
        auto command = r ? get<int64_t>(*r, "command") : std::nullopt;
        auto list = r ? integers(get<Value>(*r, "statuses")) : std::nullopt;
        if (!command || !list)
            return std::nullopt;
        s.statuses[uint32_t(*command)] = std::move(*list);
    }
    if (info)
        s.info = info->asDictionary();
    s.infoErrorCode = code ? code->asInt() : 27;
    s.representationFails = fails && fails->asBool();
    return s;
}

bool RCScriptablePlayer::script(const Dictionary& script) {
    auto parsed = parse(script);
    if (!parsed)
        return false;
    std::lock_guard lock(mutex_);
    script_ = std::move(*parsed);
    sent_.clear();
    return true;
}

std::vector<uint32_t> RCScriptablePlayer::supportedCommands() const {
    std::lock_guard lock(mutex_);
    return script_.supported;
}

std::vector<int64_t> RCScriptablePlayer::receive(uint32_t command, const Dictionary& options) {
    std::lock_guard lock(mutex_);
    sent_.push_back({command, options});
    auto it = script_.statuses.find(command);
    return it == script_.statuses.end() ? std::vector<int64_t>{} : it->second;
}

std::vector<RCScriptablePlayer::SentCommand> RCScriptablePlayer::sentCommands() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::optional<Dictionary> RCScriptablePlayer::info() const {
    std::lock_guard lock(mutex_);
    return script_.info;
}

int64_t RCScriptablePlayer::infoErrorCode() const {
    std::lock_guard lock(mutex_);
    return script_.infoErrorCode;
}

bool RCScriptablePlayer::representationFails() const {
    std::lock_guard lock(mutex_);
    return script_.representationFails;
}

} // namespace platform::nowplaying
