// simkernelctl: the simulated kernel's test hooks and the restore step, from the shell.
#include "platform/cli/CommandLine.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/DeviceStateCommand.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/simkernel/UpcallCommand.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sk = platform::simkernel;
using Args = std::vector<std::string>;

static int report(const platform::Status& status) {
    if (status)
        return 0;
    std::fprintf(stderr, "simkernelctl: %s\n", status.error().description().c_str());
    return 1;
}

static uint64_t number(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 0);
}

static int dump(const Args&) {
    auto state = sk::dumpState();
    if (!state)
        return report(state.error());
    auto xml = platform::writeXmlPropertyList(*state);
    if (!xml)
        return report(xml.error());
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    return 0;
}

static int restore(const Args& args) {
    auto bag = sk::makeSystemKeybagForRestore();
    if (!bag)
        return report(bag.error());
    std::string bytes(bag->begin(), bag->end());
    if (args.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    return report(platform::writeFileAtomically(args[0], bytes, 0600));
}

// Prints the BSD name of the attached image's device.
static int attachImage(const Args& args) {
    auto device = sk::attachDiskImage(args[0]);
    if (!device)
        return report(device.error());
    std::printf("%s\n", device->c_str());
    return 0;
}

struct Command {
    const char* name;
    size_t arguments;
    const char* usage;
    std::function<int(const Args&)> run;
};

static const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"inject", 3, "inject ID WORD0 WORD1",
         [](const Args& a) {
             return report(sk::injectPortMessage(int32_t(number(a[0])), uint32_t(number(a[1])),
                                                 uint32_t(number(a[2]))));
         }},
        {"fail-next", 2, "fail-next SELECTOR CODE [CLASS]",
         [](const Args& a) {
             std::string className = a.size() > 2 ? a[2] : kKeyStoreClassName;
             return report(
                 sk::failNextCall(uint32_t(number(a[0])), DKReturn(number(a[1])), className));
         }},
        {"lock", 0, "lock", [](const Args&) { return report(sk::setDeviceLocked(true)); }},
        {"unlock", 0, "unlock", [](const Args&) { return report(sk::setDeviceLocked(false)); }},
        {"backup-keys", 1, "backup-keys FILE [--notify]",
         [](const Args& a) {
             auto bytes = platform::readFile(a[0], 1 << 20);
             if (!bytes)
                 return report(bytes.error());
             bool notify = a.size() > 1 && a[1] == "--notify";
             return report(
                 sk::enqueueBackupKeyRecords(platform::Data(bytes->begin(), bytes->end()), notify));
         }},
        {"publish", 2, "publish CLASS yes|no",
         [](const Args& a) { return report(sk::setServicePublished(a[0], a[1] == "yes")); }},
        {"default", 2, "default NAME yes|no",
         [](const Args& a) { return report(sk::setDeviceTreeDefault(a[0], a[1] == "yes")); }},
        {"no-defaults-node", 0, "no-defaults-node",
         [](const Args&) { return report(sk::removeDefaultsNode()); }},
        {"bootargs", 1, "bootargs TEXT",
         [](const Args& a) { return report(sk::setBootArguments(a[0])); }},
        {"recovery-complete", 1, "recovery-complete STATUS",
         [](const Args& a) {
             return report(sk::completeSecureElementRecovery(uint32_t(number(a[0]))));
         }},
        {"efface", 0, "efface", [](const Args&) { return report(sk::effaceStorage()); }},
        {"attach-image", 1, "attach-image MOUNT_POINT", attachImage},
        {"dump", 0, "dump", dump},
        {"restore", 0, "restore [OUTPUT_FILE]", restore},
        {"device-state", 0,
         "device-state [battery=0..100] [charging=yes|no] [screen=on|off] "
         "[network=none|expensive|inexpensive]",
         sk::runDeviceStateCommand},
        {"upcall", 0, "upcall [--public] [--id N] TYPE=s:TEXT|TYPE=u:NUMBER ...",
         sk::runUpcallCommand},
    };
    return table;
}

// Each command takes its operands as it finds them ("upcall --public ..." among them).
int main(int argc, char** argv) {
    platform::cli::CommandLine line("simkernelctl",
                                    "The simulated kernel's test hooks and the restore step.");
    line.takesDeviceRoot();
    CLI::App& app = line.app();
    app.require_subcommand(1);
    for (const auto& c : commands())
        app.add_subcommand(c.name, c.usage)->prefix_command();
    line.parseOrExit(argc, argv);
    CLI::App* chosen = app.get_subcommands().front();
    for (const auto& c : commands()) {
        if (chosen->get_name() != c.name)
            continue;
        const Args rest = chosen->remaining();
        if (rest.size() < c.arguments) {
            std::fprintf(stderr,
                         "simkernelctl: %s is short of operands (simkernelctl %s); see "
                         "simkernelctl --help.\n",
                         c.name, c.usage);
            return platform::cli::kUsageExit;
        }
        return c.run(rest);
    }
    return platform::cli::kUsageExit;
}
