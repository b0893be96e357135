#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hearthcast/HZCacheCleaner.h"
#include "platform/usernotification/PromptRecord.h"
#include "tools/watch/RootChecks.h"
#include "tools/watch/WatchCalendar.h"
#include "tools/watch/WatchCities.h"
#include "tools/watch/WatchCommands.h"
#include "tools/watch/WatchHealth.h"
#include "tools/watch/WatchLaunch.h"
#include "tools/watch/WatchStatus.h"
#include "tools/watch/WatchUp.h"
#include "tools/watch/demo/DemoSteps.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The command line once parsed.
struct Invocation {
    std::vector<std::string> words; // the command and its arguments
    bool verbose = false;
    std::string log;
};

// Which of its words must name a restored device root before the command runs.
enum class Root { Any, Restored };

struct Command {
    const char* name;
    const char* arguments; // its positional arguments; "[NAME]" may be left out
    int (*run)(const Invocation&);
    const char* help;
    Root root = Root::Restored; // words[1]
};

int restoreCommand(const Invocation& in) {
    return watch::restore(in.words[1]);
}
int bootCommand(const Invocation& in) {
    return watch::boot(in.words[1]);
}
int updateCommand(const Invocation& in) {
    return watch::update(in.words[1]);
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

int hearthcastClearCommand(const Invocation& in) {
    platform::setDeviceRoot(in.words[1]);
    if (auto cleared = platform::hearthcast::HZCacheCleaner::clearAll(); !cleared) {
        std::fprintf(stderr, "watch: %s\n", cleared.error().localizedDescription().c_str());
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
    {"restore", "ROOT", restoreCommand, "make a fresh device root (fills in what is missing)",
     Root::Any},
    {"boot", "ROOT", bootCommand, "simulate a boot of the watch under the root"},
    {"update", "ROOT", updateCommand,
     "a software update of the watch under the root: the next build version and a migration "
     "context giving the reason, then a boot (refused while up)"},
    {"layout", "ROOT", layoutCommand, "list the root's directories"},
    {"answers", "ROOT", answersCommand, "print the device-information answers and the boot count"},
    {"keybags", "ROOT", keybagsCommand,
     "show the lock state and the keybag files (simkernel running)"},
    {"up", "ROOT", upCommand,
     "start the kernel stand-in, the hub and svcmgr on the booted root (to `down`)"},
    {"status", "ROOT", statusCommand,
     "whether the watch is up; the daemons svcmgr runs, their pids, starts and last exit, what "
     "holds each busy and where each log is (exit 3 when it is not up)"},
    {"logs", "ROOT [NAME]", logsCommand,
     "print the log of svcmgr, or of a part (simkernel, crierd) or daemon (its label or the "
     "label's last word)"},
    {"down", "ROOT", downCommand, "stop what `up` started, svcmgr first"},
    {"sessions", "ROOT", sessionsCommand,
     "show the user sessions and the one in front (lockvaultd running; --verbose: raw replies)"},
    {"calendar", "ROOT", calendarCommand,
     "print the stores, calendars and events of the watch's calendar database"},
    {"activities", "ROOT", activitiesCommand,
     "list the activities submitted to the activity scheduler"},
    {"prompt", "ROOT N ANSWER", promptCommand,
     "answer the N-th alert shown since the boot (from 1) with allow, deny or cancel"},
    {"hearthcast-clear", "ROOT", hearthcastClearCommand,
     "empty the caches of the libraries browsed over Hearthcast and post that they were cleared "
     "(the hub running)"},
    {"plist", "ROOT DEVICE-PATH", plistCommand,
     "print a property list of the root (binary or XML) as XML"},
    {"step", "STEP ROOT", stepCommand,
     "run one step of the main scenario on the root, saying what happened in a few lines and "
     "keeping the full output in the file --log names (--verbose: print it too); ./run runs "
     "them in order",
     Root::Any},
};

std::vector<std::string> wordsOf(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string stepsText() {
    std::string text = "steps of the main scenario (watch step STEP ROOT --log FILE), in order:\n";
    char line[256];
    for (const auto& s : watch::demo::demoSteps()) {
        std::snprintf(line, sizeof line, "  %-15s %s\n", s.name, s.heading);
        text += line;
    }
    return text;
}

// Each command's positional arguments, filled in by the parser.
using Arguments = std::vector<std::array<std::string, 3>>;

void addCommands(CLI::App& app, Arguments& arguments) {
    arguments.resize(std::size(kCommands));
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        CLI::App* command = app.add_subcommand(kCommands[i].name, kCommands[i].help);
        command->fallthrough(); // --verbose and --log anywhere on the line
        const auto words = wordsOf(kCommands[i].arguments);
        for (size_t w = 0; w < words.size(); ++w) {
            const bool optional = words[w].front() == '[';
            const std::string name = optional ? words[w].substr(1, words[w].size() - 2) : words[w];
            command->add_option(name, arguments[i][w])->required(!optional);
        }
    }
}

const Command* selected(const CLI::App& app) {
    for (const CLI::App* command : app.get_subcommands())
        for (const auto& c : kCommands)
            if (command->get_name() == c.name)
                return &c;
    return nullptr;
}

// The first word of the line the parser did not know: CLI11 names its extras in no set order.
std::string firstExtra(const std::vector<std::string>& line, bool option) {
    bool value = false; // the word after --log
    for (const auto& word : line) {
        if (value) {
            value = false;
            continue;
        }
        if (word == "--log") {
            value = true;
            continue;
        }
        const bool known = word == "--verbose" || word.rfind("--log=", 0) == 0 ||
                           std::any_of(std::begin(kCommands), std::end(kCommands),
                                       [&](const Command& c) { return word == c.name; });
        if (!known && (word.rfind("-", 0) == 0) == option)
            return word;
    }
    return {};
}

// The parser's complaint as one sentence of ours.
std::string complaint(const CLI::App& app, const CLI::ParseError& e,
                      const std::vector<std::string>& line) {
    const Command* command = selected(app);
    const bool extras = dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr;
    if (extras && !firstExtra(line, true).empty())
        return "unknown option " + firstExtra(line, true);
    if (extras && !command)
        return "unknown command " + firstExtra(line, false);
    if (command && (extras || dynamic_cast<const CLI::RequiredError*>(&e)))
        return std::string(command->name) + " takes " + command->arguments;
    std::string said = e.what();
    if (said.rfind("--log", 0) == 0)
        return "--log needs a file";
    if (!said.empty())
        said[0] = char(std::tolower(static_cast<unsigned char>(said[0])));
    return said;
}

int run(const Command& c, const Arguments& arguments, Invocation& in) {
    const auto& values = arguments[size_t(&c - kCommands)];
    in.words = {c.name};
    const auto names = wordsOf(c.arguments);
    for (size_t w = 0; w < names.size(); ++w)
        if (names[w].front() != '[' || !values[w].empty())
            in.words.push_back(values[w]);
    if (c.root == Root::Restored && !watch::isDeviceRoot(in.words[1])) {
        std::fprintf(stderr,
                     "watch: %s: there is no device root at %s (`watch restore %s` makes one)\n",
                     c.name, in.words[1].c_str(), in.words[1].c_str());
        return 1;
    }
    return c.run(in);
}

} // namespace

int main(int argc, char** argv) {
    // `launch` takes options of its own.
    if (argc > 1 && std::string(argv[1]) == "launch")
        return watch::launchCommand(argc - 1, argv + 1);
    if (argc > 1 && std::string(argv[1]) == "cities")
        return watch::citiesCommand(argc - 1, argv + 1);
    if (argc > 1 && std::string(argv[1]) == "health")
        return watch::healthCommand(argc - 1, argv + 1);
    CLI::App app("Boots a simulated watch under a device root and runs its main scenario.",
                 "watch");
    app.set_help_flag("-h,--help", "show this help");
    app.set_version_flag("--version", std::string("watch ") + WATCH_VERSION, "show the version");
    app.require_subcommand(0, 1);
    app.footer(stepsText());
    Invocation in;
    app.add_flag("--verbose", in.verbose, "more detail (sessions, step)");
    app.add_option("--log", in.log, "where a step keeps its full output")->type_name("FILE");
    Arguments arguments;
    addCommands(app, arguments);
    // Parsed by its own parser (above) when it comes first; listed here for the help.
    CLI::App* launch = app.add_subcommand(
        "launch", "run an app of the root as its own process (watch launch --help)");
    launch->allow_extras();
    CLI::App* cities = app.add_subcommand(
        "cities", "edit the wearer's world clock cities and post that they changed: "
                  "watch cities ROOT set|add|remove ID... (watch cities --help)");
    cities->allow_extras();
    CLI::App* health = app.add_subcommand(
        "health", "write health fixtures or today's move goal, or print today's summary: "
                  "watch health ROOT load NAME|goal KCAL|today (watch health --help)");
    health->allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(complaint(app, e, std::vector<std::string>(argv + 1, argv + argc)));
    }
    const Command* command = selected(app);
    if (launch->parsed())
        return usageError("launch comes first on the line: watch launch ROOT APP [OPTIONS]");
    if (cities->parsed())
        return usageError("cities comes first on the line: watch cities ROOT ACTION ID...");
    if (health->parsed())
        return usageError("health comes first on the line: watch health ROOT ACTION [VALUE]");
    if (!command)
        return usageError("no command given");
    return run(*command, arguments, in);
}
