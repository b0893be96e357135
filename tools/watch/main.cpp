#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/usernotification/PromptRecord.h"
#include "tools/watch/RootChecks.h"
#include "tools/watch/WatchCalendar.h"
#include "tools/watch/WatchCommands.h"
#include "tools/watch/WatchStatus.h"
#include "tools/watch/WatchUp.h"
#include "tools/watch/demo/DemoSteps.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The command line once its options are taken out.
struct Invocation {
    std::vector<std::string> words; // the command and its arguments
    bool verbose = false;
    bool help = false;
    bool version = false;
    std::string log;
};

// Which of its words must name a restored device root before the command runs.
enum class Root { Any, Restored };

struct Command {
    const char* name;
    const char* arguments;
    size_t count; // of the arguments after the command
    int (*run)(const Invocation&);
    const char* help;
    Root root = Root::Restored; // words[1]
    size_t optional = 0;        // arguments after `count` that may be left out
};

int restoreCommand(const Invocation& in) {
    return watch::restore(in.words[1]);
}
int bootCommand(const Invocation& in) {
    return watch::boot(in.words[1]);
}
int layoutCommand(const Invocation& in) {
    return watch::layout(in.words[1]);
}
int answersCommand(const Invocation& in) {
    return watch::answers(in.words[1]);
}
int keybagsCommand(const Invocation& in) {
    return watch::keybags(in.words[1]);
}
int downCommand(const Invocation& in) {
    return watch::down(in.words[1]);
}
int sessionsCommand(const Invocation& in) {
    return watch::sessions(in.words[1], in.verbose);
}
int calendarCommand(const Invocation& in) {
    return watch::calendar(in.words[1]);
}
int activitiesCommand(const Invocation& in) {
    return watch::activities(in.words[1]);
}

int statusCommand(const Invocation& in) {
    return watch::status(in.words[1]);
}
int logsCommand(const Invocation& in) {
    return watch::logs(in.words[1], in.words.size() > 2 ? in.words[2] : "");
}

int upCommand(const Invocation& in) {
    return watch::up(in.words[1],
                     {WATCH_SIMKERNEL_PROGRAM, WATCH_CRIERD_PROGRAM, WATCH_SVCMGR_PROGRAM});
}

int usageError(const std::string& sentence) {
    std::fprintf(stderr, "watch: %s (see watch --help)\n", sentence.c_str());
    return 2;
}

int promptCommand(const Invocation& in) {
    const std::string& numberText = in.words[2];
    char* end = nullptr;
    unsigned long long number = std::strtoull(numberText.c_str(), &end, 10);
    if (numberText.empty() || *end || number == 0)
        return usageError("the alert number must be a positive whole number, not \"" + numberText +
                          "\"");
    auto response = platform::usernotification::responseNamed(in.words[3]);
    if (!response)
        return usageError("the answer to an alert is allow, deny or cancel, not \"" + in.words[3] +
                          "\"");
    platform::setDeviceRoot(in.words[1]);
    auto answered = platform::usernotification::answerPrompt(number, *response);
    if (!answered) {
        std::fprintf(stderr, "watch: %s\n", answered.error().localizedDescription().c_str());
        return 1;
    }
    return 0;
}

int plistCommand(const Invocation& in) {
    auto plist = platform::readPropertyListFile(in.words[1] + in.words[2]);
    if (!plist) {
        std::fprintf(stderr, "watch: %s\n", plist.error().localizedDescription().c_str());
        return 1;
    }
    auto xml = platform::writeXmlPropertyList(*plist);
    if (!xml)
        return 1;
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    return 0;
}

int stepCommand(const Invocation& in) {
    if (in.log.empty())
        return usageError("step needs --log FILE, where the full output of the step goes");
    return watch::demo::runDemoStep(in.words[1], in.words[2], in.log, in.verbose);
}

constexpr Command kCommands[] = {
    {"restore", "ROOT", 1, restoreCommand, "make a fresh device root (fills in what is missing)",
     Root::Any},
    {"boot", "ROOT", 1, bootCommand, "simulate a boot of the watch under the root"},
    {"layout", "ROOT", 1, layoutCommand, "list the root's directories"},
    {"answers", "ROOT", 1, answersCommand,
     "print the device-information answers and the boot count"},
    {"keybags", "ROOT", 1, keybagsCommand,
     "show the lock state and the keybag files (simkernel running)"},
    {"up", "ROOT", 1, upCommand,
     "start the kernel stand-in, the hub and svcmgr on the booted root (to `down`)"},
    {"status", "ROOT", 1, statusCommand,
     "whether the watch is up; the daemons svcmgr runs, their pids, starts and last exit, what "
     "holds each busy and where each log is (exit 3 when it is not up)"},
    {"logs", "ROOT [NAME]", 1, logsCommand,
     "print the log of svcmgr, or of a part (simkernel, crierd) or daemon (its label or the "
     "label's last word)",
     Root::Restored, 1},
    {"down", "ROOT", 1, downCommand, "stop what `up` started, svcmgr first"},
    {"sessions", "ROOT", 1, sessionsCommand,
     "show the user sessions and the one in front (lockvaultd running; --verbose: raw replies)"},
    {"calendar", "ROOT", 1, calendarCommand,
     "print the stores, calendars and events of the watch's calendar database"},
    {"activities", "ROOT", 1, activitiesCommand,
     "list the activities submitted to the activity scheduler"},
    {"prompt", "ROOT N allow|deny|cancel", 3, promptCommand,
     "answer the n-th alert shown since the boot (from 1)"},
    {"plist", "ROOT DEVICE-PATH", 2, plistCommand,
     "print a property list of the root (binary or XML) as XML"},
    {"step", "STEP ROOT --log FILE", 2, stepCommand,
     "run one step of the main scenario on the root, saying what happened in a few lines and "
     "keeping the full output in FILE (--verbose: print it too); ./run runs them in order",
     Root::Any},
};

int help() {
    std::printf("usage: watch COMMAND ARGUMENTS [--verbose]\n"
                "Boots a simulated watch under a device root and runs its main scenario.\n\n"
                "commands:\n");
    for (const auto& c : kCommands)
        std::printf("  %s %s\n      %s\n", c.name, c.arguments, c.help);
    std::printf("\nsteps of the main scenario, in order:\n");
    for (const auto& s : watch::demo::demoSteps())
        std::printf("  %-15s %s\n", s.name, s.heading);
    std::printf("\noptions:\n  --verbose     more detail (sessions, step)\n"
                "  --log FILE    where a step keeps its full output\n"
                "  --help, -h    show this help\n"
                "  --version     show the version\n");
    return 0;
}

// Options anywhere on the line; the rest are the command's words.
bool parse(int argc, char** argv, Invocation* in, std::string* complaint) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h")
            in->help = true;
        else if (a == "--version")
            in->version = true;
        else if (a == "--verbose")
            in->verbose = true;
        else if (a == "--log" && i + 1 < argc)
            in->log = argv[++i];
        else if (a == "--log")
            return *complaint = "--log needs a file", false;
        else if (a.size() > 1 && a[0] == '-')
            return *complaint = "unknown option " + a, false;
        else
            in->words.push_back(a);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Invocation in;
    std::string complaint;
    if (!parse(argc, argv, &in, &complaint))
        return usageError(complaint);
    if (in.help)
        return help();
    if (in.version) {
        std::printf("watch %s\n", WATCH_VERSION);
        return 0;
    }
    if (in.words.empty())
        return usageError("no command given");
    for (const auto& c : kCommands) {
        if (in.words[0] != c.name)
            continue;
        if (in.words.size() < c.count + 1 || in.words.size() > c.count + c.optional + 1)
            return usageError(std::string(c.name) + " takes " + c.arguments);
        if (c.root == Root::Restored && !watch::isDeviceRoot(in.words[1])) {
            std::fprintf(stderr,
                         "watch: %s: there is no device root at %s (`watch restore %s` "
                         "makes one)\n",
                         c.name, in.words[1].c_str(), in.words[1].c_str());
            return 1;
        }
        return c.run(in);
    }
    return usageError("unknown command " + in.words[0]);
}
