#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The process's locale and the wearer's preferred languages. Tests and the launcher set them;
// until then the locale is LC_ALL's or LANG's language and region ("de_DE.UTF-8" → "de_DE"),
// else "en_US", and the languages are $LANGUAGE's ("en_GB:de"), else the locale's language.
class JXLocale {
public:
    static std::string currentLocaleIdentifier();
    // False when it is the locale already. The application posts the change
    // (WUApplication::setCurrentLocale).
    static bool setCurrentLocaleIdentifier(const std::string& identifier);
    // Moves on with every change of the locale: lets formatters keep what they made for it.
    static uint64_t generation();
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(std::vector<std::string> languages);
    // The environment's choice again.
    static void resetForTesting();
};

} // namespace platform
