// Writes the health store from another process: `goal KCAL` or `sample TYPE VALUE UNIT`.
#include "platform/dispatch/Clock.h"
#include "platform/health/VGUIModel.h"

#include <cstdlib>
#include <iostream>
#include <string>

// Exits with 0 when done, 1 when a sample is refused and 2 for wrong usage, so a calling test can
// tell them apart.
int main(int argc, char** argv) {
    auto store = std::make_shared<VTHealthStore>();
    std::string command = argc > 1 ? argv[1] : "";
    // argc includes the program name, so one argument makes 3. A known command with the wrong
    // count falls through to the usage text.
    if (command == "goal" && argc == 3) {
        VGUIModel model(store);
        model.weeklyGoalModel()->saveNewWeeklyGoal(
            VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), std::atof(argv[2])),
            platform::Clock::wallNow());
        return 0;
    }
    if (command == "sample" && argc == 5) {
        auto kind = VTQuantityKindForIdentifier(argv[2]);
        auto unit = VTUnit::unitFromString(argv[4]);
        // Both lookups may come back empty, so they are tested before being dereferenced.
        if (kind && unit &&
            store->addSample(*kind, VTQuantity::quantityWithUnit(*unit, std::atof(argv[3])),
                             platform::Clock::wallNow()))
            return 0;
        return 1;
    }
    std::cerr << "usage: health_client goal KCAL | sample TYPE VALUE UNIT\n";
    return 2;
}
