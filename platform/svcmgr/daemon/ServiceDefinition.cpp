/*
 * Turns property list files into checked ServiceDefinition values. loadServiceDefinitions() walks
 * the directories and passes each file to load(), which parses it and hands the value to
 * fromValue(). There one small reader per key fills a field or returns an error that names the
 * source file, and the first error ends that file. Rules that span several fields come after the
 * readers, and rules that span several files, such as unique labels, are applied in
 * loadServiceDefinitions().
 */
#include "platform/svcmgr/daemon/ServiceDefinition.h"

#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace platform::svcmgr {

inline constexpr const char* kDefinitionErrorDomain = "SvcmgrDefinitionErrorDomain";

struct BoolKey {
    const char* key;
    bool ServiceDefinition::*member;
};

// Pairs each boolean key with the member it sets, so fromValue() can treat them all in one loop. A
// key missing from the property list leaves the default from the struct, for example true for
// onDemand and false for keepAlive.
static constexpr BoolKey kBoolKeys[] = {
    {"StartOnRequest", &ServiceDefinition::onDemand},
    {"ExitWhenIdle", &ServiceDefinition::idleExit},
    {"RestartOnExit", &ServiceDefinition::keepAlive},
    {"StartWhenLoaded", &ServiceDefinition::runAtLoad},
    {"Persona", &ServiceDefinition::persona},
    {"BootTask", &ServiceDefinition::bootTask},
};

// The source goes in front of the text, since a caller collecting problems from many files has no
// other sign of which one failed.
static Error definitionError(const std::string& source, const std::string& what) {
    return Error::withDescription(kDefinitionErrorDomain, 1, source + ": " + what);
}

// A label or service name becomes a file name: keep it to one harmless path component.
static bool isPlainName(const std::string& s) {
    if (s.empty() || s == "." || s == ".." || s.size() > 200)
        return false;
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '/' || c == '\0'; });
}

// Lets a property list give a number or boolean where text is needed: 8080 becomes "8080" and true
// becomes "1". Any other type yields nullopt, which the callers turn into an error.
static std::optional<std::string> textOf(const Value& v) {
    if (v.isString())
        return v.asString();
    if (v.isBool())
        return std::string(v.asBool() ? "1" : "0");
    if (v.isInt())
        return std::to_string(v.asInt());
    if (v.isUInt())
        return std::to_string(v.asUInt());
    return std::nullopt;
}

static Status readStrings(const Value* v, std::vector<std::string>& out, const std::string& src) {
    // A null pointer means the key is missing, which is fine for an optional key: the output keeps
    // its default. The other readers here start the same way.
    if (!v)
        return {};
    if (!v->isArray())
        return definitionError(src, "Arguments is not an array");
    for (const auto& item : v->asArray()) {
        auto text = textOf(item);
        if (!text)
            return definitionError(src, "an argument is not a string");
        out.push_back(*text);
    }
    return {};
}

// "Services" and "UpcallPorts": name to true.
static Status readNames(const Value* v, const char* key, const char* noun,
                        std::vector<std::string>& out, const std::string& src) {
    if (!v)
        return {};
    if (!v->isDictionary())
        return definitionError(src, std::string(key) + " is not a dictionary");
    for (const auto& [name, on] : v->asDictionary()) {
        // The name is checked before its value is looked at, so a bad name fails the file even
        // when it is switched off. With "a" true and "b" false, only "a" is taken; a value that is
        // not a boolean counts as off.
        if (!isPlainName(name))
            return definitionError(src, "bad " + std::string(noun) + " \"" + name + "\"");
        if (on.isBool() && on.asBool())
            out.push_back(name);
    }
    return {};
}

static Status readEnvironment(const Value* v, std::map<std::string, std::string>& out,
                              const std::string& src) {
    if (!v)
        return {};
    if (!v->isDictionary())
        return definitionError(src, "Environment is not a dictionary");
    for (const auto& [name, value] : v->asDictionary()) {
        auto text = textOf(value);
        // A name with '=' would split in the wrong place once name and value are joined: "A=B"
        // with value "1" would read as A set to "B=1".
        if (name.empty() || name.find('=') != std::string::npos || !text)
            return definitionError(src, "bad environment entry \"" + name + "\"");
        out[name] = *text;
    }
    return {};
}

static Status readLaunchEvents(const Value* v, std::vector<LaunchEvent>& out,
                               const std::string& src) {
    if (!v)
        return {};
    if (!v->isDictionary())
        return definitionError(src, "WakeEvents is not a dictionary");
    for (const auto& [stream, events] : v->asDictionary()) {
        if (!events.isDictionary())
            return definitionError(src, "launch events of " + stream + " are not a dictionary");
        // Each inner entry becomes one LaunchEvent, so a stream with two event names gives two
        // records with the same stream. A missing or empty notification is refused, because there
        // would be nothing to register for.
        for (const auto& [name, match] : events.asDictionary()) {
            const Value* notification = match.find("Notification");
            if (!notification || !notification->isString() || notification->asString().empty())
                return definitionError(src, "launch event " + name + " names no notification");
            out.push_back({stream, name, notification->asString()});
        }
    }
    return {};
}

static Status readActivities(const Value* v, std::map<std::string, Dictionary>& out,
                             const std::string& src) {
    if (!v)
        return {};
    if (!v->isDictionary())
        return definitionError(src, "Activities is not a dictionary");
    for (const auto& [name, criteria] : v->asDictionary()) {
        // Empty criteria are refused along with missing ones, so each activity kept here has at
        // least one criterion for the scheduler.
        if (name.empty() || !criteria.isDictionary() || criteria.asDictionary().empty())
            return definitionError(src, "activity \"" + name + "\" has no criteria");
        out[name] = criteria.asDictionary();
    }
    return {};
}

static Status readUser(const Value* v, std::optional<uid_t>& out, const std::string& src) {
    if (!v)
        return {};
    // The range is checked before the cast to the unsigned uid_t, where -1 would otherwise become
    // the largest uid.
    if (!v->isInteger() || v->asInt() < 0 || v->asInt() > 0x7fffffff)
        return definitionError(src, "User is not a uid");
    out = uid_t(v->asInt());
    return {};
}

// A boot task runs to its end once: nothing may start it again or wait on it.
static Status checkBootTask(ServiceDefinition& d) {
    if (!d.bootTask)
        return {};
    if (!d.services.empty() || !d.upcallPorts.empty() || !d.launchEvents.empty() ||
        !d.activities.empty() || d.keepAlive || d.runAtLoad)
        return definitionError(d.source, "a BootTask has no Services, UpcallPorts, WakeEvents, "
                                         "Activities, RestartOnExit or StartWhenLoaded");
    // On-demand start is the default, so it is switched off here rather than reported as a
    // conflict. With keepAlive also false, ServiceManager::scheduleRestart() returns at once for a
    // boot task.
    d.onDemand = false;
    return {};
}

Result<ServiceDefinition> ServiceDefinition::fromValue(const Value& plist,
                                                       const std::string& source) {
    // The checks run from the required keys to the optional ones. Identifier and Executable must
    // be present and well formed; the rest may be missing.
    if (!plist.isDictionary())
        return definitionError(source, "not a dictionary");
    ServiceDefinition d;
    d.source = source;
    const Value* label = plist.find("Identifier");
    if (!label || !label->isString() || !isPlainName(label->asString()))
        return definitionError(source, "no usable Identifier");
    d.label = label->asString();
    const Value* program = plist.find("Executable");
    if (!program || !program->isString() || program->asString().empty() ||
        program->asString()[0] != '/')
        return definitionError(source, "Executable is not an absolute path");
    d.program = program->asString();
    for (const auto& row : kBoolKeys) {
        const Value* v = plist.find(row.key);
        if (v && !v->isBool())
            return definitionError(source, std::string(row.key) + " is not a boolean");
        if (v)
            d.*row.member = v->asBool();
    }
    PLATFORM_TRY(readStrings(plist.find("Arguments"), d.arguments, source));
    PLATFORM_TRY(readUser(plist.find("User"), d.user, source));
    PLATFORM_TRY(readNames(plist.find("Services"), "Services", "service name", d.services, source));
    PLATFORM_TRY(readNames(plist.find("UpcallPorts"), "UpcallPorts", "upcall port name",
                           d.upcallPorts, source));
    PLATFORM_TRY(readEnvironment(plist.find("Environment"), d.environment, source));
    PLATFORM_TRY(readLaunchEvents(plist.find("WakeEvents"), d.launchEvents, source));
    PLATFORM_TRY(readActivities(plist.find("Activities"), d.activities, source));
    // Has to come last: it judges the fields that the readers above have filled, and it may change
    // onDemand.
    PLATFORM_TRY(checkBootTask(d));
    return d;
}

Result<ServiceDefinition> ServiceDefinition::load(const std::string& path) {
    auto plist = readPropertyListFile(path);
    // The parser's error is wrapped so that it carries the path and the same error domain as the
    // other definition errors.
    if (!plist)
        return definitionError(path, plist.error().localizedDescription());
    return fromValue(*plist, path);
}

static std::vector<std::string> plistFilesIn(const std::string& directory) {
    std::vector<std::string> files;
    std::error_code ec;
    // A directory that is missing or cannot be opened sets ec and gives an empty range, so it
    // contributes no files and no error.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        if (entry.path().extension() == ".plist" && entry.is_regular_file(ec))
            files.push_back(entry.path().string());
    }
    // Directory iteration has no fixed order, yet the order decides which of two files claiming
    // the same label wins.
    std::sort(files.begin(), files.end());
    return files;
}

// The first claim wins across all the directories, so a file in an earlier directory shadows a
// later one with the same label. Labels, service names and upcall port names are three separate
// sets: a service may share its name with a port.
std::vector<ServiceDefinition> loadServiceDefinitions(const std::vector<std::string>& directories,
                                                      std::vector<Error>* problems) {
    std::vector<ServiceDefinition> out;
    std::set<std::string> labels;
    std::set<std::string> services;
    std::set<std::string> ports;
    // A null problems pointer is allowed; files are then left out without a report.
    auto report = [&](Error e) {
        if (problems)
            problems->push_back(std::move(e));
    };
    for (const auto& directory : directories) {
        for (const auto& file : plistFilesIn(directory)) {
            auto d = ServiceDefinition::load(file);
            if (!d) {
                report(d.error());
                continue;
            }
            if (labels.count(d->label)) {
                report(definitionError(file, "label " + d->label + " is already defined"));
                continue;
            }
            auto taken = std::find_if(d->services.begin(), d->services.end(),
                                      [&](const std::string& s) { return services.count(s) > 0; });
            if (taken != d->services.end()) {
                report(definitionError(file, "service " + *taken + " is already defined"));
                continue;
            }
            auto port = std::find_if(d->upcallPorts.begin(), d->upcallPorts.end(),
                                     [&](const std::string& p) { return ports.count(p) > 0; });
            if (port != d->upcallPorts.end()) {
                report(definitionError(file, "upcall port " + *port + " is already defined"));
                continue;
            }
            // Names are claimed only after all three checks have passed, so a file refused for its
            // port does not block its label or services for a later file. The claims also have to
            // come before the move, which empties the definition.
            labels.insert(d->label);
            services.insert(d->services.begin(), d->services.end());
            ports.insert(d->upcallPorts.begin(), d->upcallPorts.end());
            out.push_back(std::move(*d));
        }
    }
    return out;
}

} // namespace platform::svcmgr
