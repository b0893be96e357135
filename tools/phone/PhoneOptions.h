#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace phone {

// The phone CLI's command line: the command and its --key value pairs (repeated keys keep
// every value) and flags.
struct PhoneOptions {
    std::string command;
    std::multimap<std::string, std::string> values;
    std::map<std::string, bool> flags;
    bool helpAsked = false;

    std::string get(const std::string& key, const std::string& otherwise = {}) const {
        auto it = values.find(key);
        return it == values.end() ? otherwise : it->second;
    }
    std::vector<std::string> all(const std::string& key) const {
        std::vector<std::string> out;
        for (auto [it, end] = values.equal_range(key); it != end; ++it)
            out.push_back(it->second);
        return out;
    }
    bool has(const std::string& key) const { return flags.count(key) || values.count(key); }

    // The options of the arguments; none, with the reason in `complaint`, for an option the
    // phone does not know, one without its value or a second command.
    static std::optional<PhoneOptions> parse(const std::vector<std::string>& args,
                                             std::string* complaint);
    // Whether the phone has the command.
    static bool isCommand(const std::string& name);
    // What `phone --help` prints.
    static const char* helpText();
};

} // namespace phone
