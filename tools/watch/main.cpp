#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/usernotification/PromptRecord.h"
#include "tools/watch/WatchCalendar.h"
#include "tools/watch/WatchCommands.h"
#include "tools/watch/WatchUp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Command {
    const char* name;
    int (*run)(const std::string& root, bool verbose);
    const char* help;
};

constexpr Command kCommands[] = {
    {"restore", [](const std::string& root, bool) { return watch::restore(root); },
     "make a fresh device root (fills in what is missing)"},
    {"boot", [](const std::string& root, bool) { return watch::boot(root); },
     "simulate a boot of the watch under the root"},
    {"layout", [](const std::string& root, bool) { return watch::layout(root); },
     "list the root's directories"},
    {"answers", [](const std::string& root, bool) { return watch::answers(root); },
     "print the device-information answers and the boot count"},
    {"keybags", [](const std::string& root, bool) { return watch::keybags(root); },
     "show the lock state and the keybag files (simkernel running)"},
    {"up",
     [](const std::string& root, bool) {
         return watch::up(root,
                          {WATCH_SIMKERNEL_PROGRAM, WATCH_CRIERD_PROGRAM, WATCH_SVCMGR_PROGRAM});
     },
     "start the kernel stand-in, the hub and svcmgr on the booted root (to `down`)"},
    {"down", [](const std::string& root, bool) { return watch::down(root); },
     "stop what `up` started, svcmgr first"},
    {"sessions", watch::sessions,
     "show the user sessions and the one in front (lockvaultd running; --verbose: raw replies)"},
    {"calendar", [](const std::string& root, bool) { return watch::calendar(root); },
     "print the stores, calendars and events of the watch's calendar database"},
    {"activities", [](const std::string& root, bool) { return watch::activities(root); },
     "list the activities submitted to the activity scheduler"},
};

int usage() {
    std::fprintf(stderr, "usage: watch <command> <root> [--verbose]\n");
    for (const auto& c : kCommands)
        std::fprintf(stderr, "  %-8s %s\n", c.name, c.help);
    std::fprintf(stderr, "       watch prompt <root> <n> allow|deny|cancel\n"
                         "           answer the n-th alert shown since the boot (from 1)\n");
    std::fprintf(stderr, "       watch plist <root> <device path>\n"
                         "           print a property list of the root (binary or XML) as XML\n");
    return 2;
}

int answerPrompt(const std::string& root, const char* numberText, const char* answer) {
    char* end = nullptr;
    unsigned long long number = std::strtoull(numberText, &end, 10);
    auto response = platform::usernotification::responseNamed(answer);
    if (!*numberText || *end || number == 0 || !response)
        return usage();
    platform::setDeviceRoot(root);
    auto answered = platform::usernotification::answerPrompt(number, *response);
    if (!answered) {
        std::fprintf(stderr, "watch: %s\n", answered.error().localizedDescription().c_str());
        return 1;
    }
    return 0;
}

int printPropertyList(const std::string& root, const std::string& devicePath) {
    auto plist = platform::readPropertyListFile(root + devicePath);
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

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "prompt") == 0)
        return answerPrompt(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "plist") == 0)
        return printPropertyList(argv[2], argv[3]);
    bool verbose = argc == 4 && std::strcmp(argv[3], "--verbose") == 0;
    if (argc != 3 && !verbose)
        return usage();
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0)
            return c.run(argv[2], verbose);
    }
    return usage();
}
