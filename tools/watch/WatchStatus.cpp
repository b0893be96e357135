/*
 * Prints what runs under a device root and copies logs to standard output. status joins three
 * sources: the pid file read through upParts, the service list svcmgr gives over its control
 * socket, and the property lists daemons publish, matched to that list by pid. logs turns a name
 * into one or two files and prints those it can read. A missing or malformed field of a daemon
 * becomes a default in the output instead of an error.
 */
#include "tools/watch/WatchStatus.h"

#include "platform/daemon/ActivityPublisher.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/svcmgr/ControlClient.h"
#include "platform/svcmgr/Protocol.h"
#include "tools/watch/WatchUp.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace watch {

namespace fs = std::filesystem;
namespace protocol = platform::svcmgr::protocol;

namespace {

constexpr int kNotUp = 3; // as `systemctl status` says of a unit that does not run

// A daemon as svcmgr lists it.
struct Daemon {
    std::string label;
    std::string state;
    pid_t pid = 0;
    int64_t starts = 0;
    // Empty means that no exit was listed for the daemon, which a plain 0 could not tell from an
    // exit with status 0.
    std::optional<int64_t> lastExitCode;
    int64_t lastExitSignal = 0;
};

int64_t integerOr(const platform::Value& entry, const char* key, int64_t fallback) {
    const platform::Value* v = entry.find(key);
    return v && v->isInteger() ? v->asInt() : fallback;
}

std::vector<Daemon> daemonsOf(const platform::Array& list) {
    std::vector<Daemon> out;
    for (const auto& entry : list) {
        Daemon d;
        const platform::Value* label = entry.find(protocol::kListLabelKey);
        const platform::Value* state = entry.find(protocol::kListStateKey);
        d.label = label && label->isString() ? label->asString() : "?";
        d.state = state && state->isString() ? state->asString() : "?";
        d.pid = pid_t(integerOr(entry, protocol::kListPidKey, 0));
        d.starts = integerOr(entry, protocol::kListStartCountKey, 0);
        if (entry.find(protocol::kListLastExitCodeKey))
            d.lastExitCode = integerOr(entry, protocol::kListLastExitCodeKey, 0);
        d.lastExitSignal = integerOr(entry, protocol::kListLastExitSignalKey, 0);
        out.push_back(d);
    }
    return out;
}

std::string lastExitText(const Daemon& d) {
    // Tested before the signal: an absent code means no exit at all, whatever the signal field
    // holds. With a code present, signal 9 reads "last ended by SIGKILL"; a signal that has no
    // abbreviation is shown by its number.
    if (!d.lastExitCode)
        return "never ended";
    if (d.lastExitSignal) {
        const char* name = ::sigabbrev_np(int(d.lastExitSignal));
        return "last ended by SIG" + std::string(name ? name : std::to_string(d.lastExitSignal));
    }
    return "last exited with status " + std::to_string(*d.lastExitCode);
}

// What the daemons published (ActivityPublisher.h), by pid: a file of a pid that no longer
// runs is a leftover and never matches a running daemon.
std::map<pid_t, platform::Value> publishedActivity(const std::string& root) {
    // A file without an integer pid lands under key 0, which printDaemon never looks up, as it
    // searches for pids above 0. Thanks to the error code, a folder that isn't there gives an
    // empty map, not an exception.
    std::map<pid_t, platform::Value> out;
    std::error_code ec;
    for (const auto& entry :
         fs::directory_iterator(root + platform::daemon::kDaemonActivityDevicePath, ec)) {
        auto plist = platform::readPropertyListFile(entry.path().string());
        if (plist && plist->isDictionary())
            out[pid_t(integerOr(*plist, platform::daemon::kActivityPidKey, 0))] = *plist;
    }
    return out;
}

// A missing key, a value that is no array and an empty array all read "none". A nameless item
// still counts as held: "sync" and "" give "sync, (unnamed)".
std::string listed(const platform::Value& activity, const char* key) {
    const platform::Value* names = activity.find(key);
    std::string text;
    if (names && names->isArray())
        for (const auto& name : names->asArray())
            text += (text.empty() ? "" : ", ") +
                    (name.isString() && !name.asString().empty() ? name.asString() : "(unnamed)");
    return text.empty() ? "none" : text;
}

std::string serviceLogOf(const std::string& root, const std::string& label) {
    return root + protocol::kLogDirectoryDevicePath + "/" + label + ".log";
}

void printDaemon(const std::string& root, const Daemon& d,
                 const std::map<pid_t, platform::Value>& activity) {
    std::printf("  %s: %s", d.label.c_str(), d.state.c_str());
    if (d.pid > 0)
        std::printf(", pid %d", int(d.pid));
    // The first start is no restart: 3 starts read "started 3 times (2 restarts)", 2 read "(1
    // restart)", and 0 starts give 0 restarts instead of -1.
    std::printf(", started %lld time%s (%lld restart%s), %s\n", (long long)d.starts,
                d.starts == 1 ? "" : "s", (long long)(d.starts > 0 ? d.starts - 1 : 0),
                d.starts == 2 ? "" : "s", lastExitText(d).c_str());
    std::string logs = serviceLogOf(root, d.label);
    auto published = d.pid > 0 ? activity.find(d.pid) : activity.end();
    if (published != activity.end()) {
        std::printf(
            "      open transactions: %s; power assertions: %s\n",
            listed(published->second, platform::daemon::kActivityTransactionsKey).c_str(),
            listed(published->second, platform::daemon::kActivityPowerAssertionsKey).c_str());
        const platform::Value* disk = published->second.find(platform::daemon::kActivityLogKey);
        if (disk && disk->isString())
            logs += ", " + disk->asString();
    }
    std::printf("      log: %s\n", logs.c_str());
}

} // namespace

int status(const std::string& root) {
    // The pid file and the control socket are asked separately because either can be there without
    // the other: svcmgr may have been started by other means, or the keeper may live while svcmgr
    // gives no answer.
    const std::vector<UpPart> parts = upParts(root);
    auto control = platform::svcmgr::ControlClient::connect(root + protocol::kSocketDevicePath);
    auto list =
        control ? control->listServices() : platform::Result<platform::Array>(control.error());
    if (parts.empty() && !list) {
        std::printf("the watch under %s is not up (`watch up %s` starts it)\n", root.c_str(),
                    root.c_str());
        return kNotUp;
    }
    if (!parts.empty()) {
        std::printf("the watch under %s is up, kept by pid %d (`watch down %s` stops it)\n",
                    root.c_str(), int(parts.front().pid), root.c_str());
        // upParts puts the keeper first and the heading has named it, so the parts begin at the
        // second entry.
        for (auto it = parts.begin() + 1; it != parts.end(); ++it)
            std::printf("  %s: pid %d, log: %s\n", it->name.c_str(), int(it->pid),
                        upLogOf(root, it->name).c_str());
    } else {
        std::printf("svcmgr serves %s, started by something other than `watch up`\n", root.c_str());
    }
    if (!list) {
        std::printf("svcmgr does not answer: %s\n", list.error().localizedDescription().c_str());
        return kNotUp;
    }
    std::printf("the daemons svcmgr runs:\n");
    const auto activity = publishedActivity(root);
    for (const auto& d : daemonsOf(*list))
        printDaemon(root, d, activity);
    return 0;
}

// False means that the file could not be read; an empty file counts as printed. fwrite with the
// size keeps any zero bytes, at which printf would stop.
static bool printFile(const std::string& path, bool heading) {
    auto text = platform::readFile(path);
    if (!text)
        return false;
    if (heading)
        std::printf("==> %s <==\n", path.c_str());
    std::fwrite(text->data(), 1, text->size(), stdout);
    return true;
}

// The disk log a daemon published under its name, when it keeps one.
static std::optional<std::string> diskLogOf(const std::string& root, const std::string& name) {
    auto published = platform::readPropertyListFile(
        root + platform::daemon::kDaemonActivityDevicePath + "/" + name + ".plist");
    const platform::Value* disk =
        published ? published->find(platform::daemon::kActivityLogKey) : nullptr;
    if (disk && disk->isString())
        return disk->asString();
    return std::nullopt;
}

// The files of a name: a part's log, or a daemon's (svcmgr keeps its output; the daemon may
// keep a disk log of its own).
static std::vector<std::string> logFilesOf(const std::string& root, const std::string& name) {
    // A part's output has a fixed path with the extension .out, which the search for .log files
    // below would pass over. The path is returned whether or not the file exists; logs then finds
    // it unreadable and says so.
    if (name == "simkernel" || name == "crierd" || name == "svcmgr")
        return {upLogOf(root, name)};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root + protocol::kLogDirectoryDevicePath, ec)) {
        // A daemon answers to its whole label or to its last word: "com.velbin.syncd.log" matches
        // "com.velbin.syncd" and "syncd". A label without a dot is its own last word. The search
        // ends at the first match.
        const std::string label = entry.path().stem().string();
        const size_t dot = label.rfind('.');
        if (entry.path().extension() != ".log" ||
            (label != name && label.substr(dot == std::string::npos ? 0 : dot + 1) != name))
            continue;
        std::vector<std::string> files{entry.path().string()};
        if (auto disk = diskLogOf(root, label.substr(dot == std::string::npos ? 0 : dot + 1)))
            files.push_back(*disk);
        return files;
    }
    return {};
}

int logs(const std::string& root, const std::string& name) {
    const std::string wanted = name.empty() ? "svcmgr" : name;
    const auto files = logFilesOf(root, wanted);
    if (files.empty()) {
        std::fprintf(stderr,
                     "watch: logs: no log of \"%s\" under %s (the parts are simkernel, crierd and "
                     "svcmgr; `watch status %s` lists the daemons)\n",
                     wanted.c_str(), root.c_str(), root.c_str());
        return 1;
    }
    bool printed = false;
    // The |= does not short-circuit, so the second file is printed even when the first was; one
    // readable file is enough for status 0.
    for (const auto& file : files)
        printed |= printFile(file, files.size() > 1);
    if (!printed) {
        std::fprintf(stderr, "watch: logs: %s has written no log yet\n", wanted.c_str());
        return 1;
    }
    return 0;
}

} // namespace watch
