/*
 * Edits the world clock list of a device root from its own command line. citiesCommand() parses
 * and checks the arguments, reads the stored list, lets edited() work out the new one and writes
 * it back. The checks on the ids come before the first write, so a refused command leaves the
 * preferences as they were.
 */
#include "tools/watch/WatchCities.h"

#include "platform/foundation/DevicePath.h"
#include "platform/kronlet/WorldClockCity.h"
#include "platform/kronlet/WorldClockPreferences.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/Preferences.h"
#include "tools/watch/RootChecks.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace watch {

namespace {

// Hands the status back so a caller can report and return in one statement: 2 for a wrong command
// line, 1 for a command that could not be carried out.
int say(int status, const std::string& sentence) {
    std::fprintf(stderr, "watch cities: %s\n", sentence.c_str());
    return status;
}

std::vector<int> edited(const std::string& action, std::vector<int> list,
                        const std::vector<int>& ids) {
    if (action == "set")
        return ids;
    if (action == "add") {
        list.insert(list.end(), ids.begin(), ids.end());
        return list;
    }
    // Reached for "remove", as the parser admits just three actions. It drops each occurrence: [5,
    // 7, 5] without 5 is [7]. "add" keeps duplicates.
    std::erase_if(list, [&](int id) { return std::count(ids.begin(), ids.end(), id) != 0; });
    return list;
}

} // namespace

int citiesCommand(int argc, char** argv) {
    std::string root;
    std::string action;
    std::vector<int> ids;
    CLI::App cli("Edits the wearer's world clock cities and posts that they changed.",
                 "watch cities");
    cli.set_help_flag("-h,--help", "show this help");
    cli.add_option("ROOT", root, "the device root")->required();
    cli.add_option("ACTION", action, "set (the list becomes the ids), add or remove")
        ->required()
        ->check(CLI::IsMember({"set", "add", "remove"}));
    cli.add_option("ID", ids, "city database ids")->check(CLI::PositiveNumber);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        return say(2, e.what());
    }
    // "set" may come without ids, which empties the list.
    if (ids.empty() && action != "set")
        return say(2, action + " takes at least one city id");
    if (!isDeviceRoot(root))
        return say(1, "there is no device root at " + root);
    platform::setDeviceRoot(root);
    // "remove" skips the lookup, so an id the city database does not know can still be taken off
    // the list.
    for (int id : ids)
        if (action != "remove" && !platform::kronlet::WorldClockCity::initWithKTCityIdentifier(id))
            return say(1, "the city database has no city " + std::to_string(id));
    const auto list =
        edited(action, platform::kronlet::WorldClockPreferences::read().identifiers, ids);
    // As the Clock app does once the wearer has a list: the world clock counts as set up.
    platform::prefs::setAppValue(platform::kronlet::kDefaultCityAddedKey, platform::Value(true),
                                 platform::kronlet::kKronletDomain);
    if (!platform::kronlet::WorldClockPreferences::write(list))
        return say(1, "cannot save the list in " + std::string(platform::kronlet::kKronletDomain));
    std::string shown;
    for (int id : list)
        shown += " " + std::to_string(id);
    std::printf("cities:%s\n", shown.empty() ? " none" : shown.c_str());
    // The list is already saved here; a silent hub adds a sentence but leaves the status at 0.
    if (!platform::notify::hubAnswers())
        std::printf("no notification hub answers under %s: no other process was told\n",
                    root.c_str());
    return 0;
}

} // namespace watch
