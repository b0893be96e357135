#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::app {

// A bundle folder: its resources and its strings tables (TABLE.strings, in en.lproj/ or at
// the top), read once each, from whichever thread asks first. Lines are `"key" = "value";`, with // and /* */ comments.
class JXBundle {
public:
    explicit JXBundle(std::string path) : path_(std::move(path)) {}

    const std::string& bundlePath() const { return path_; }
    std::string pathForResource(const std::string& name, const std::string& type) const;

    // The table's value for key; else `value`, else the key itself. A table that does not
    // read as a whole answers every key so.
    std::string localizedStringForKey(const std::string& key, const std::string& value,
                                      const std::string& table = "Localizable") const;

    // A table's entries, or none when it is missing or broken.
    static std::optional<std::map<std::string, std::string>> parseStrings(const std::string& text);

private:
    const std::map<std::string, std::string>* table(const std::string& name) const;

    std::string path_;
    mutable std::mutex tablesMutex_;
    // A table once read never changes, and map nodes stay put: readers need no lock.
    mutable std::map<std::string, std::optional<std::map<std::string, std::string>>> tables_;
};

} // namespace platform::app
