/*
 * Fills or reads the health store of a device root and ends by printing the current day's summary.
 * healthCommand() checks the arguments, sets the root, opens the store, then loads a fixture or
 * saves a move goal if asked. The summary is read back from the same store afterwards, so after a
 * load or a goal it shows the effect of the change.
 */
#include "tools/watch/WatchHealth.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/health/HealthFixture.h"
#include "platform/health/VGUIWeeklyGoalModel.h"
#include "platform/notify/Notify.h"
#include "tools/watch/RootChecks.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

namespace watch {

namespace {

// Returns the status it is given: 2 when the command line is wrong, 1 when the work itself failed.
int say(int status, const std::string& sentence) {
    std::fprintf(stderr, "watch health: %s\n", sentence.c_str());
    return status;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

void printToday(VTHealthStore& store) {
    // The day comes from the platform's wall clock, the same source that dates the fixtures and
    // goals written below.
    auto s = store.summaryForDayIndex(VTActivitySummaryIndexForDate(platform::Clock::wallNow()));
    // The figures are rounded to whole numbers for display, so 249.6 kcal shows as 250.
    std::printf("day %lld: move %.0f/%.0f kcal, exercise %.0f/%.0f min, stand %.0f/%.0f h, "
                "%.0f steps, %.0f pushes, %.0f m, %.0f flights\n",
                static_cast<long long>(s._activitySummaryIndex()),
                s.activeEnergyBurned().doubleValueForUnit(VTUnit::kilocalorieUnit()),
                s.activeEnergyBurnedGoal().doubleValueForUnit(VTUnit::kilocalorieUnit()),
                s.velbinExerciseTime().doubleValueForUnit(VTUnit::minuteUnit()),
                s.velbinExerciseTimeGoal().doubleValueForUnit(VTUnit::minuteUnit()),
                s.velbinStandHours().doubleValueForUnit(VTUnit::countUnit()),
                s.velbinStandHoursGoal().doubleValueForUnit(VTUnit::countUnit()),
                s.stepCount().doubleValueForUnit(VTUnit::countUnit()),
                s._pushCount().doubleValueForUnit(VTUnit::countUnit()),
                s.distanceWalkingRunning().doubleValueForUnit(VTUnit::meterUnit()),
                s._flightsClimbed().doubleValueForUnit(VTUnit::countUnit()));
}

} // namespace

int healthCommand(int argc, char** argv) {
    std::string root, action, value;
    CLI::App cli("Writes health fixtures, today's move goal, or prints today's summary.",
                 "watch health");
    cli.set_help_flag("-h,--help", "show this help");
    cli.add_option("ROOT", root, "the device root")->required();
    cli.add_option("ACTION", action, "load, goal or today")
        ->required()
        ->check(CLI::IsMember({"load", "goal", "today"}));
    cli.add_option("VALUE", value, "the fixture's name (load) or the goal in kcal (goal)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        return say(2, e.what());
    }
    // The parser leaves VALUE optional because "today" needs none; the two actions that write are
    // checked here.
    if (action != "today" && value.empty())
        return say(2, action + " takes a value");
    if (!isDeviceRoot(root))
        return say(1, "there is no device root at " + root);
    platform::setDeviceRoot(root);
    // Created after the root is set, because the store is given no path of its own.
    auto store = std::make_shared<VTHealthStore>();
    auto now = platform::Clock::wallNow();
    if (action == "load" && !HealthFixture::load(*store, value, now))
        return say(1, "no fixture " + value +
                          " was written (fixtures: " + joined(HealthFixture::names()) + ")");
    if (action == "goal") {
        // These starting values make a failed conversion fall through to the refusal below: for
        // "abc" stod throws and used stays 0, which differs from the length 3.
        std::size_t used = 0;
        double kcal = -1;
        try {
            kcal = std::stod(value, &used);
        } catch (const std::exception&) {
        }
        // stod stops at the first character it cannot use, so "500kcal" gives used = 3 against a
        // length of 7 and is refused, while "5e2" passes as 500. The range is written as a negated
        // test so that "nan", which fails both comparisons, is refused too.
        if (used != value.size() || !(kcal >= 0 && kcal <= 1e6))
            return say(2, "the goal is a number of kilocalories, not " + value);
        if (!store->saveGoal(VTQuantityKind::ActiveEnergyBurned,
                             VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), kcal), now))
            return say(1, "cannot save the goal in " + store->databasePath());
    }
    printToday(*store);
    // "today" changes nothing, so there is no one to tell; for the others a silent hub leaves the
    // status at 0.
    if (action != "today" && !platform::notify::hubAnswers())
        std::printf("no notification hub answers under %s: no other process was told\n",
                    root.c_str());
    return 0;
}

} // namespace watch
