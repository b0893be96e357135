/*
 * Holds the process's locale and language list behind one mutex, with the environment as the
 * fallback for each. The locale is read from the environment at first use and then kept, whereas
 * languages that were not set are worked out on each call. A generation counter moves with each
 * locale change, so that others can tell when what they built for the old one is stale.
 */
#include "platform/foundation/JXLocale.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace platform {

namespace {

struct LocaleState {
    std::mutex mutex;
    std::optional<std::string> identifier;
    std::optional<std::vector<std::string>> languages;
};

// Starts at 1, so a cache whose own mark starts at 0 counts as stale at first use.
std::atomic<uint64_t> localeGeneration{1};

LocaleState& state() {
    // Not deleted, so the state can still be used by code that runs during static destruction.
    static auto* s = new LocaleState;
    return *s;
}

std::string environmentLocale() {
    for (const char* name : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string id(value);
        id = id.substr(0, id.find_first_of(".@"));
        // An empty variable passes the turn to the next one, but "C" or "POSIX" ends the search:
        // LC_ALL=C.UTF-8 with LANG=de_DE.UTF-8 gives "en_US".
        if (id.empty() || id == "C" || id == "POSIX")
            break;
        return id;
    }
    return "en_US";
}

} // namespace

std::string JXLocale::currentLocaleIdentifier() {
    std::lock_guard lock(state().mutex);
    if (!state().identifier)
        state().identifier = environmentLocale();
    return *state().identifier;
}

bool JXLocale::setCurrentLocaleIdentifier(const std::string& identifier) {
    std::lock_guard lock(state().mutex);
    // An identifier not yet set or read differs from any string, so the first set then counts as a
    // change.
    if (state().identifier == identifier)
        return false;
    state().identifier = identifier;
    ++localeGeneration;
    return true;
}

uint64_t JXLocale::generation() {
    return localeGeneration.load();
}

// The inner scope frees the mutex early, because currentLocaleIdentifier below locks it again and
// it is not recursive.
std::vector<std::string> JXLocale::preferredLanguages() {
    {
        std::lock_guard lock(state().mutex);
        if (state().languages)
            return *state().languages;
    }
    std::vector<std::string> languages;
    const char* list = std::getenv("LANGUAGE");
    for (std::string rest = list ? list : ""; !rest.empty();) {
        // Empty entries are skipped: "en_GB::de" gives "en_GB" and "de".
        const size_t colon = rest.find(':');
        if (colon != 0)
            languages.push_back(rest.substr(0, colon));
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    if (!languages.empty())
        return languages;
    const std::string id = currentLocaleIdentifier();
    return {id.substr(0, id.find('_'))};
}

void JXLocale::setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard lock(state().mutex);
    state().languages = std::move(languages);
}

void JXLocale::resetForTesting() {
    std::lock_guard lock(state().mutex);
    state().identifier.reset();
    state().languages.reset();
    ++localeGeneration;
}

} // namespace platform
