// The steps of the settings, language, device shared library, index and maintenance requests.
#include "tools/songvaultctl/SongvaultScript.h"

#include <set>

namespace songvaultctl {

using platform::Array;
using platform::Value;
namespace tube = platform::tube;
using P = songvaultd::SVSongvaultServiceProtocol;

namespace {

std::string answerText(const tube::MaybeError& error, bool succeeded) {
    if (!succeeded && !error)
        return "error local the daemon answered failure without an error";
    if (!error)
        return "ok";
    return "error " + std::to_string(error->code()) + " " + error->localizedDescription();
}

template <class Reply> std::string successText(const Reply& reply) {
    if (!reply.ok())
        return "failed " + reply.error().localizedDescription();
    return answerText(std::get<1>(*reply), std::get<0>(*reply));
}

// "A,B" as an array of strings; "" as an empty one.
Array identifiersOf(const std::string& text) {
    Array list;
    for (size_t start = 0; !text.empty() && start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        list.push_back(Value(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return list;
}

// How many words after the step it takes.
size_t argumentsOf(const std::string& step) {
    if (step == "language" || step == "shared-path")
        return 0;
    return step == "index-items" ? 2 : 1;
}

} // namespace

bool SongvaultScript::isMaintenanceStep(const std::string& step) {
    static const std::set<std::string> kMaintenanceSteps = {
        "options", "language",    "shared-path", "set-shared-path",
        "index",   "index-items", "maintain"};
    return kMaintenanceSteps.count(step) != 0;
}

size_t SongvaultScript::maintenance(const std::vector<std::string>& steps, size_t at) {
    const std::string& step = steps[at];
    const size_t count = argumentsOf(step);
    if (at + count >= steps.size()) {
        say(step + " needs " + std::to_string(count) + " arguments");
        return steps.size();
    }
    const std::string first = count > 0 ? steps[at + 1] : std::string();
    const std::optional<std::string> path =
        first == "-" ? std::nullopt : std::optional<std::string>(first);
    if (step == "options") {
        platform::Dictionary options{{songvaultd::SVSongvaultServiceOptionSQLiteProfilingLevelKey,
                                      Value(int64_t(std::strtoll(first.c_str(), nullptr, 10)))}};
        say("options " + successText(proxy_->callSync<P::SetOptions>(options)));
    } else if (step == "language") {
        auto reply = proxy_->callSync<P::GetLanguageResources>();
        if (!reply.ok())
            say("language failed " + reply.error().localizedDescription());
        else if (const auto& resources = std::get<0>(*reply))
            say("language " + resources->language + " " + resources->icuVersion + " " +
                std::to_string(resources->systemPlaylistNames.size()));
        else
            say("language " + answerText(std::get<1>(*reply), false));
    } else if (step == "shared-path") {
        auto reply = proxy_->callSync<P::GetDeviceSharedLibraryPath>();
        say("shared-path " + (!reply.ok() ? "failed " + reply.error().localizedDescription()
                              : std::get<0>(*reply) ? *std::get<0>(*reply)
                                                    : std::string("none")));
    } else if (step == "set-shared-path") {
        say(step + " " + successText(proxy_->callSync<P::SetDeviceSharedLibraryPath>(path)));
    } else if (step == "index") {
        say(step + " " + successText(proxy_->callSync<P::UpdateGlimraIndex>(path)));
    } else if (step == "index-items") {
        say(step + " " +
            successText(proxy_->callSync<P::UpdateGlimraIndexMetadata>(
                std::optional<Array>(identifiersOf(steps[at + 2])), path)));
    } else {
        say(step + " " + successText(proxy_->callSync<P::PerformMaintenanceTasks>(path)));
    }
    return at + 1 + count;
}

} // namespace songvaultctl
